/*
 * Turns agent replies into values or errors. poll_reply takes a finished reply from a request
 * field and passes its text to decode_body, which checks the envelope and calls the reader on
 * "output" only when the code is 0. The text forms at the end fix the reader, the type name for
 * the log and the effect of a non-zero code: poll_reply_text ends the session, decode_reply_text
 * does not.
 */
#include "agent/decode.h"

#include "text/unescape.h"
#include "json/reader.h"
#include "log/log.h"

#include <fmt/format.h>

namespace velk::agent {

namespace {
constexpr std::string_view kTarget = "velk::agent";
}

void end_session(Agent& agent, std::string text, std::int64_t code) {
    agent.messages.push_back(Message{std::move(text), code});
    agent.ticket.clear();
    agent.login_open = true;
}

std::optional<json::Error> decode_body(Agent* agent, OnCode on_code, json::Text body,
                                       const OutputReader& read) {
    auto doc = json::Document::parse(body);
    if (!doc) return doc.error();
    const json::Value root = doc->root();
    if (!root.is_object()) return json::Error{std::string(kNoResultCode)};
    auto code_value = json::member(root, "result_code");
    // Only a whole number in the signed 64-bit range counts: "0", 0.0 and
    // 2^63 are no result code.
    if (!code_value || !code_value->is_int64()) return json::Error{std::string(kNoResultCode)};
    const std::int64_t code = std::int64_t(*code_value);
    auto output = json::member(root, "output");
    if (code != 0) {
        // An output that is missing or not a string leaves the text empty; the reply still fails
        // by its code.
        std::string text;
        if (output && output->is_string()) text = std::string(std::string_view(*output));
        text = text::unescape_output_owned(std::move(text));
        if (on_code == OnCode::OutputExact) return json::Error{std::move(text)};
        // A null agent takes this path whatever `on_code` says, so end_session below has an agent
        // to work on.
        if (on_code == OnCode::OutputOnly || !agent) {
            // A refusal without a message still needs words under the form:
            // the code then stands for itself.
            if (text.empty()) text = fmt::format("{}", code);
            return json::Error{std::move(text)};
        }
        // Formatted before end_session, which moves the text into the message log. With code 5 and
        // output "denied" the caller gets "5: denied", while the log entry holds "denied" and 5
        // apart.
        std::string error = fmt::format("{}: {}", code, text);
        end_session(*agent, std::move(text), code);
        return json::Error{std::move(error)};
    }
    // Output is required only with code 0; a refusal may come without it.
    if (!output) return json::missing_field("output");
    return read(*output);
}

std::optional<json::Error> poll_reply(Agent* agent, OnCode on_code, const net::RepaintContext& repaint,
                                      std::optional<PendingRequest>& field, std::string_view type_name,
                                      const OutputReader& read) {
    if (!field) return std::nullopt;
    const net::Reply* reply = field->poll();
    if (!reply) return std::nullopt;
    if (!reply->has_value()) {
        // Kept for display until the owner sends again; logged only once.
        if (!field->error) {
            log::error(kTarget, "{} -> {}", field->name, reply->error());
            field->error = text::unescape_output(reply->error());
        }
        return json::Error{*field->error};
    }
    // From here the request is dropped whether decoding succeeds or not, so a decode error is
    // returned by one poll only, unlike the transport error above.
    std::optional<json::Error> error;
    if (const auto& text = (*reply)->text)
        error = decode_body(agent, on_code, *text, read);
    else
        error = json::Error{std::string(kNotUtf8)};
    if (error) log::error(kTarget, "{}: parse error: {}", type_name, error->text);
    // `reply` points into the request's slot, so the request may go only after decoding; the error
    // is a value of its own and outlives it.
    field.reset();
    repaint.request_repaint();
    return error;
}

json::Result<std::string> output_as_string(const json::Value& output) { return json::read_string(output); }

std::optional<json::Error> poll_reply_text(Agent& agent, const net::RepaintContext& repaint,
                                           std::optional<PendingRequest>& field, std::string& text) {
    return poll_reply_into(&agent, OnCode::EndSession, repaint, field, "std::string", output_as_string, text);
}

std::optional<json::Error> decode_reply_text(AgentStatus& status, const net::RepaintContext& repaint) {
    return poll_reply_into(nullptr, OnCode::OutputOnly, repaint, status.request, "String", output_as_string,
                           status.output);
}

}  // namespace velk::agent
