#pragma once
// The chat's conversation steps, apart from drawing: the greeting, sending a
// question, the handler that runs on the network thread for each stream
// event, and the window's per-frame channel step. GUI thread, except
// `chatbot_on_stream_event`.
#include "agent/chat_state.h"
#include "app/chatbot/request.h"
#include "net/client.h"
#include "net/repaint.h"

#include <string>
#include <string_view>

namespace velk::app::chatbot {

inline constexpr std::string_view kTarget = "velk::app::chatbot";
// Shown when a stream ends without one readable record (the English caption).
inline constexpr std::string_view kNoAnswer = "(no answer)";

// Starts one streaming request on `client` and returns at once. The stream
// it replaces (if still running) is stopped: its later events reach nothing.
void chatbot_send_request(net::Client& client, const net::RepaintContext& repaint, agent::ChatState& chat,
                          const ChatRequest& request);

// What the network thread runs for every event of one stream.
struct StreamContext {
    std::string log_url;  // without user info and query
    net::StreamStop stop;
    net::StreamSender sender;
    net::RepaintContext repaint;
};
net::StreamControl chatbot_on_stream_event(const StreamContext& context, net::StreamEvent&& event);

// Sends the greeting once per run: when the history is empty.
void greeting_step(net::Client& client, const net::RepaintContext& repaint, agent::ChatState& chat,
                   std::string_view hi);

// Enter pressed: sends the input as a question unless it is only white
// space; the input is cleared. True when a question went out.
bool submit_question(net::Client& client, const net::RepaintContext& repaint, agent::ChatState& chat);

// Takes at most one event from the current stream into the last exchange.
// Standard output gets "CONTENT: " and each fragment, as the chat always
// printed them. `no_answer` is the caption for a stream that ends without
// one readable record.
void channel_step(agent::ChatState& chat, const net::RepaintContext& repaint,
                  std::string_view no_answer = kNoAnswer);

// The stop button: ends the current stream; the answer so far stays.
void stop_stream(agent::ChatState& chat);

}  // namespace velk::app::chatbot
