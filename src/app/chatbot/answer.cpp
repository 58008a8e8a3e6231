/*
 * Turns the pieces of a streamed chat body into answer segments. `read_body_piece` cuts the stream
 * at its markers and has each record parsed into fragments; `add_fragment` then joins fragments to
 * the last segment of an exchange and switches between text and code at the fences. Between pieces
 * the only state is the caller's `carry`, so pieces must come in stream order with the same
 * string. The revision counters tell the drawing code which segments and exchanges have changed.
 */
#include "app/chatbot/answer.h"

#include "json/reader.h"

namespace velk::app::chatbot {
namespace {

constexpr std::string_view kMarker = "data:";
constexpr std::string_view kFence = "```";
constexpr std::string_view kOpenFence = "```sql";
// A record that grows beyond this without ever reading is not a chat record
// (a service that does not stream, for instance): it is dropped rather than
// tried again with every piece.
constexpr std::size_t kCarryLimit = 1 << 20;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return s;
}

// `suffix` must not be empty, since every string ends with an empty one and the loop would not
// stop.
std::string_view strip_repeated_suffix(std::string_view s, std::string_view suffix) {
    while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
    return s;
}

std::optional<json::Error> read_content(json::Value v, std::string& out) {
    return json::read_record(v, {"struct ChatContent"}, json::field("content", out));
}

std::optional<json::Error> read_choice(json::Value v, std::string& out) {
    return json::read_record(v, {"struct ChatChoice"},
                             json::field_with("delta", [&out](json::Value d) { return read_content(d, out); }));
}

std::optional<json::Error> read_choices(json::Value v, std::vector<std::string>& out) {
    simdjson::dom::array array;
    // simdjson's `get` returns an error code, so a true condition means that the value is not an
    // array.
    if (v.get_array().get(array)) return json::invalid_type(v, "a sequence");
    for (json::Value element : array) {
        std::string content;
        if (auto e = read_choice(element, content)) return e;
        out.push_back(std::move(content));
    }
    return std::nullopt;
}

void read_part(std::string_view part, std::vector<std::string>& out, bool* read_record) {
    part = trim(part);
    if (part.empty()) return;
    // A part that does not parse adds nothing and leaves the flag alone, which is how the caller
    // tells it from a readable record without fragments.
    if (auto answer = parse_chat_answer(part)) {
        if (read_record) *read_record = true;
        for (auto& f : answer->fragments) out.push_back(std::move(f));
    }
}

// Whether the carried part may be a whole record already: records are JSON
// objects or arrays, so one that does not end in a closing bracket is not
// worth a parse.
bool may_be_whole(std::string_view part) {
    part = trim_end(part);
    return !part.empty() && (part.back() == '}' || part.back() == ']');
}

agent::AnswerSegment segment(bool is_code, std::string text) {
    agent::AnswerSegment s;
    s.is_code = is_code;
    s.text = std::move(text);
    return s;
}

}  // namespace

std::optional<ChatAnswer> parse_chat_answer(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::nullopt;
    ChatAnswer answer;
    // Fragments gather in a local vector, so a record that fails at its second choice does not
    // hand out the first.
    std::vector<std::string> fragments;
    auto e = json::read_record(doc->root(), {"struct ChatAnswer"},
                               json::field_with("choices", [&](json::Value v) { return read_choices(v, fragments); }));
    if (e) return std::nullopt;
    answer.fragments = std::move(fragments);
    return answer;
}

std::vector<std::string> read_body_piece(std::string& carry, std::string_view piece, bool end_of_body,
                                         bool* read_record) {
    std::vector<std::string> out;
    // The marker itself may be cut: look again at the few carried bytes
    // before the new ones, and no further back.
    const std::size_t rescan_from = carry.size() >= kMarker.size() - 1 ? carry.size() - (kMarker.size() - 1) : 0;
    carry.append(piece);
    std::string_view text = carry;
    std::size_t part_begin = 0;
    // With 20 carried bytes the search starts at 16, so a marker whose first two bytes end the
    // carry is found once the piece brings the other three.
    std::size_t search = rescan_from;
    for (;;) {
        const std::size_t at = text.find(kMarker, search);
        if (at == std::string_view::npos) break;
        read_part(text.substr(part_begin, at - part_begin), out, read_record);
        part_begin = at + kMarker.size();
        search = part_begin;
    }
    const std::string_view rest = text.substr(part_begin);
    bool consumed = false;
    if (end_of_body || may_be_whole(rest)) {
        const std::size_t before = out.size();
        bool read = false;
        read_part(rest, out, &read);
        // A record may read well and still yield no fragments, so `read` counts by itself. A
        // closing "[DONE]" passes the bracket test but is not JSON: it stays carried until the
        // body ends.
        consumed = read || end_of_body || out.size() != before;
        if (read && read_record) *read_record = true;
    }
    if (consumed || trim(rest).empty() || rest.size() > kCarryLimit)
        carry.clear();
    else
        carry.erase(0, part_begin);
    return out;
}

void add_text_segment(agent::ChatExchange& exchange, std::string text) {
    exchange.answer.push_back(segment(false, std::move(text)));
    ++exchange.revision;
}

// The pieces "Try:", " ```sql", "\nSELECT 1\n" and "```" give a text segment "Try: ", a code
// segment "SELECT 1" and a new text segment holding a line break.
void add_fragment(agent::ChatExchange& exchange, std::string_view fragment) {
    ++exchange.revision;
    auto& answer = exchange.answer;
    if (answer.empty()) {
        answer.push_back(segment(false, std::string(trim_start(fragment))));
        return;
    }
    agent::AnswerSegment& last = answer.back();
    // Appending comes before the fence test, so a fence split over two fragments, such as "``" and
    // "`", is still recognised.
    last.text.append(fragment);
    ++last.revision;
    if (!last.is_code) {
        if (!trim(last.text).ends_with(kOpenFence)) return;
        // The text is cut before the push, because growing the vector may move its elements and
        // leave `last` dangling.
        last.text = std::string(strip_repeated_suffix(trim_end(last.text), kOpenFence));
        answer.push_back(segment(true, {}));
        return;
    }
    if (!trim_end(last.text).ends_with(kFence)) return;
    last.text = std::string(trim_end(strip_repeated_suffix(trim(last.text), kFence)));
    answer.push_back(segment(false, "\n"));
}

}  // namespace velk::app::chatbot
