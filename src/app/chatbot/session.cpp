/*
 * Runs the chat's request and answer cycle across two threads. A greeting or a question adds an
 * exchange to the history and starts a stream; the network thread passes its events into a
 * channel, and channel_step takes them out on the GUI thread and writes them into the last
 * exchange. The two sides share the channel and the stream's stop, and the handler touches no
 * ChatState. An exchange must be in the history before its stream starts, since answers go to
 * whichever is last.
 */
#include "app/chatbot/session.h"

#include "app/chatbot/answer.h"
#include "log/log.h"

#include <cstdio>
#include <variant>

namespace velk::app::chatbot {
namespace {

// These are the code points with Unicode's White_Space property; the zero-width space U+200B is
// not among them, so it stays in a question.
bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes one code point of valid UTF-8 at `pos`, with its length.
char32_t decode_at(std::string_view s, std::size_t pos, std::size_t& len) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80 || pos + 1 >= s.size()) {
        len = 1;
        return b;
    }
    // Two bytes carry 5 and 6 bits: C2 A0 gives (2 << 6) | 0x20 = 0xA0, the no-break space.
    if ((b >> 5) == 6) {
        len = 2;
        return ((b & 0x1F) << 6) | (s[pos + 1] & 0x3F);
    }
    if ((b >> 4) == 14 && pos + 2 < s.size()) {
        len = 3;
        return ((b & 0x0F) << 12) | ((s[pos + 1] & 0x3F) << 6) | (s[pos + 2] & 0x3F);
    }
    // Four-byte characters end here too. Their lead byte is 0xF0 or above, which is no white
    // space, so the trim stops at them without decoding them.
    len = 1;
    return b;
}

std::string_view trim_unicode(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len = 1;
        if (!is_unicode_space(decode_at(s, begin, len))) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Goes back over continuation bytes to the character's first byte, so that U+3000 (E3 80
        // 80) is tested and cut as a whole.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t len = 1;
        if (!is_unicode_space(decode_at(s, start, len))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

void print_fragment(std::string_view fragment) {
    std::fwrite("CONTENT: ", 1, 9, stdout);
    std::fwrite(fragment.data(), 1, fragment.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

void chatbot_send_request(net::Client& client, const net::RepaintContext& repaint, agent::ChatState& chat,
                          const ChatRequest& request) {
    // The old stream is stopped before its stop is overwritten below; afterwards the chat could no
    // longer reach it.
    if (chat.stream_stop) chat.stream_stop->stop();
    net::StreamStop stop;
    auto [sender, receiver] = net::make_stream_channel();
    chat.receiver.emplace(std::move(receiver));
    chat.stream_stop = stop;
    // Part of a record left from the old stream must not be joined to the first bytes of the new
    // one.
    chat.carry.clear();
    chat.carry_read_record = false;
    // The handler gets its own log URL, stop, sender and repaint, because the GUI thread goes on
    // changing the chat while the network thread runs.
    StreamContext context{url_for_log(chat.settings.url), stop, std::move(sender), repaint};
    client.start_stream(http_request(chat.settings, write_chat_request(request)),
                        [context = std::move(context)](net::StreamEvent&& e) {
                            return chatbot_on_stream_event(context, std::move(e));
                        },
                        std::move(stop));
}

net::StreamControl chatbot_on_stream_event(const StreamContext& context, net::StreamEvent&& event) {
    // Checked first, so an event that arrives after the stop is neither logged nor sent.
    if (context.stop.stopped()) return net::StreamControl::Stop;
    net::StreamControl control = net::StreamControl::Continue;
    if (const auto* failure = std::get_if<net::StreamFailure>(&event)) {
        log::error(kTarget, "an error occurred while streaming `{}`: {}", context.log_url, failure->text);
        control = net::StreamControl::Stop;
    } else if (const auto* head = std::get_if<net::StreamHead>(&event)) {
        log::debug(kTarget, "Status code: {}", head->status);
        if (!head->success) control = net::StreamControl::Stop;
    }
    // A failure or a refused status is sent on as well, since channel_step shows its text. The
    // repaint follows the send so that the frame it wakes can find the event.
    context.sender.send(std::move(event));
    context.repaint.request_repaint();
    return control;
}

void greeting_step(net::Client& client, const net::RepaintContext& repaint, agent::ChatState& chat,
                   std::string_view hi) {
    if (!chat.history.empty()) return;
    // The exchange with no question holds the greeting's answer, and it makes the history
    // non-empty, so the next frame does not greet again.
    chat.history.push_back({});
    chatbot_send_request(client, repaint, chat, greeting_request(chat.settings, hi));
}

bool submit_question(net::Client& client, const net::RepaintContext& repaint, agent::ChatState& chat) {
    const std::string_view question = trim_unicode(chat.input);
    if (question.empty()) return false;
    // The history gets a trimmed copy while the request gets the input as typed. The copy must
    // come before the clear, because `question` is a view into chat.input.
    chat.history.push_back({std::string(question), {}});
    chatbot_send_request(client, repaint, chat, question_request(chat.settings, chat.fed_schema, chat.input));
    chat.input.clear();
    return true;
}

void stop_stream(agent::ChatState& chat) {
    if (chat.stream_stop) chat.stream_stop->stop();
    // Without a receiver channel_step returns at once, so events still queued do not reach the
    // answer.
    chat.receiver.reset();
}

void channel_step(agent::ChatState& chat, const net::RepaintContext& repaint, std::string_view no_answer) {
    if (!chat.receiver) return;
    if (chat.receiver->senders_gone() && chat.stream_stop) chat.stream_stop->stop();
    // One event a call; each path that took one asks for a repaint, and that next frame takes the
    // next event.
    std::optional<net::StreamEvent> event = chat.receiver->try_take();
    if (!event) return;
    agent::ChatExchange* last = chat.history.empty() ? nullptr : &chat.history.back();
    if (const auto* failure = std::get_if<net::StreamFailure>(&*event)) {
        // The failure is the stream's end: its text takes the spinner's place.
        if (last) add_text_segment(*last, failure->text);
        if (chat.stream_stop) chat.stream_stop->stop();
        chat.receiver.reset();
        repaint.request_repaint();
        return;
    }
    if (const auto* head = std::get_if<net::StreamHead>(&*event)) {
        if (last && !head->success) {
            add_text_segment(*last, head->status_text);
            if (chat.stream_stop) chat.stream_stop->stop();
            chat.receiver.reset();
        }
        repaint.request_repaint();
        return;
    }
    const auto& piece = std::get<net::StreamPiece>(*event);
    if (last) {
        // A piece without bytes marks the end of the stream; read_body_piece is told so along with
        // the carry.
        const bool end = piece.bytes.empty();
        for (const std::string& fragment : read_body_piece(chat.carry, piece.bytes, end, &chat.carry_read_record)) {
            print_fragment(fragment);
            // The think markers are printed but kept out of the answer; the text between them is
            // added like any other.
            if (fragment == "<think>" || fragment == "</think>") continue;
            add_fragment(*last, fragment);
        }
        if (end) {
            if (last->answer.empty()) add_text_segment(*last, std::string(no_answer));
            if (chat.stream_stop) chat.stream_stop->stop();
        }
    }
    repaint.request_repaint();
}

}  // namespace velk::app::chatbot
