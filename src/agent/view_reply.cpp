/*
 * Turns the optional request that a view holds into one value per call. An empty field gives None
 * and a stored error returns before any polling, so a failure is logged only when it is first met.
 * `keep_decode_failure` must come after `poll_view_reply`, which has emptied the field by then.
 */
#include "agent/view_reply.h"

#include "agent/decode.h"
#include "log/log.h"
#include "text/unescape.h"

namespace velk::agent {

ViewReply poll_view_reply(std::optional<PendingRequest>& field, std::string_view target, std::string_view op,
                          const std::optional<net::RepaintContext>& repaint, const BodyDecoder& decode) {
    using State = ViewReply::State;
    ViewReply out;
    if (!field) return out;
    out.name = field->name;
    if (field->error) {
        out.state = State::Failed;
        out.detail = *field->error;
        return out;
    }
    const net::Reply* reply = field->poll();
    if (!reply) {
        out.state = State::Pending;
        return out;
    }
    if (!reply->has_value()) {
        log::error(target, "{} -> {}", out.name, reply->error());
        field->error = text::unescape_output(reply->error());
        out.state = State::Failed;
        out.detail = *field->error;
        return out;
    }
    const net::HttpReply& http = **reply;
    if (http.response.status != 200) {
        log::error(target, "{} -> {} - {}", out.name, op, http.response.status);
        out.state = State::HttpFailed;
        out.detail = text::unescape_output(http.response.status_text);
        if (http.text && !http.text->empty()) out.body = text::unescape_output(*http.text);
        // The next call finds this error and returns Failed with the status text alone, so
        // HttpFailed and its body are returned just once.
        field->error = out.detail;
        return out;
    }
    std::optional<json::Error> error =
        http.text ? decode(*http.text) : std::optional<json::Error>(json::Error{std::string(kNotUtf8)});
    // The decoder has to run before this reset, because `http` is reached through the pointer that
    // the request's poll returned.
    field.reset();
    if (repaint) repaint->request_repaint();
    if (error) {
        out.state = State::DecodeFailed;
        out.detail = std::move(error->text);
    } else {
        out.state = State::Decoded;
    }
    return out;
}

void keep_decode_failure(std::optional<PendingRequest>& field, const ViewReply& reply) {
    if (reply.state == ViewReply::State::DecodeFailed) field = PendingRequest{reply.name, reply.detail, {}, 1};
}

}  // namespace velk::agent
