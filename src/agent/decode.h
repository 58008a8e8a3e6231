#pragma once
// Reply decoding. Every agent reply is the envelope {"result_code", "output"};
// one procedure turns it into a typed value or an error, and a non-zero
// result code ends the session: the message log gets an entry, the ticket is
// dropped and the login window comes back. GUI thread only.
#include "agent/agent.h"
#include "json/value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velk::agent {

// What a non-zero result code does besides failing the reply.
enum class OnCode : std::uint8_t {
    EndSession,  // message entry, ticket emptied, login window opened; error "<code>: <output>"
    OutputOnly,  // nothing on the Agent; the error is the output alone (status and login replies)
    OutputExact,  // as OutputOnly, but a missing or empty output stays an empty error text
};

inline constexpr std::string_view kNoResultCode = "No result code";
inline constexpr std::string_view kNotUtf8 = "reply body is not valid UTF-8";

// The session-ending effects, in their order: the message, the ticket, the window.
void end_session(Agent& agent, std::string text, std::int64_t code);

// Reads the "output" value and stores it on success; stores nothing on failure.
using OutputReader = std::function<std::optional<json::Error>(const json::Value&)>;

// The envelope steps for a body text: parse, result code, non-zero code,
// then `read` on "output". `agent` may be null with OutputOnly.
std::optional<json::Error> decode_body(Agent* agent, OnCode on_code, json::Text body, const OutputReader& read);

// The polling form: takes the reply of `field` once it is there.
// - nothing pending or still running: no error, nothing changes;
// - transport error: recorded once as the request's error (unescaped) and
//   logged once; the request stays and the error is returned on every poll;
// - otherwise the body is decoded (a body that is not UTF-8 is an error),
//   a failure is logged as "<type_name>: parse error: <error>", the request
//   is dropped and a repaint requested.
std::optional<json::Error> poll_reply(Agent* agent, OnCode on_code, const net::RepaintContext& repaint,
                                      std::optional<PendingRequest>& field, std::string_view type_name,
                                      const OutputReader& read);

// Typed forms: `read` is (const json::Value&) -> json::Result<T>; the
// destination changes only on success.
template <class T, class Read>
std::optional<json::Error> poll_reply_into(Agent* agent, OnCode on_code, const net::RepaintContext& repaint,
                                           std::optional<PendingRequest>& field, std::string_view type_name,
                                           Read&& read, T& destination) {
    return poll_reply(agent, on_code, repaint, field, type_name,
                      [&](const json::Value& v) -> std::optional<json::Error> {
                          auto value = read(v);
                          if (!value) return value.error();
                          destination = std::move(*value);
                          return std::nullopt;
                      });
}

template <class T, class Read>
json::Result<T> decode_body_as(Agent* agent, OnCode on_code, json::Text body, Read&& read) {
    std::optional<T> out;
    auto error = decode_body(agent, on_code, body, [&](const json::Value& v) -> std::optional<json::Error> {
        auto value = read(v);
        if (!value) return value.error();
        out = std::move(*value);
        return std::nullopt;
    });
    if (error) return std::unexpected(std::move(*error));
    return std::move(*out);
}

// "output" as text: anything but a JSON string is an invalid-type error.
json::Result<std::string> output_as_string(const json::Value& output);

// Text replies of the plan and backup panels: replaces `text` on success.
std::optional<json::Error> poll_reply_text(Agent& agent, const net::RepaintContext& repaint,
                                           std::optional<PendingRequest>& field, std::string& text);

// The agent-status reply: the version text into `status.output`; a non-zero
// code fails with the output alone and leaves the session as it is.
std::optional<json::Error> decode_reply_text(AgentStatus& status, const net::RepaintContext& repaint);

}  // namespace velk::agent
