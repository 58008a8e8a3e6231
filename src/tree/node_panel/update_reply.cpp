/*
 * Turns the state of a node's update request into what its header draws in this frame. A recorded
 * error is answered first, then the reply is polled. Each failure is written back into the node's
 * request, so later frames find it there and neither poll nor log again.
 */
#include "tree/node_panel/update_reply.h"

#include "agent/decode.h"
#include "text/unescape.h"
#include "log/log.h"

#include <utility>

namespace velk::tree::node_panel {

namespace {
constexpr std::string_view kTarget = "velk::tree::node";
}

UpdateIndicator poll_update_reply(Node& node) {
    using State = UpdateIndicator::State;
    NodeHeader& header = node.header_mut();
    std::optional<agent::PendingRequest>& field = header.promise_update_info;
    if (!field) return {};
    UpdateIndicator out;
    // Copied, because the decode below drops the request while the log line and the request put in
    // its place still need the name.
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
        const std::string& text = reply->error();
        log::error(kTarget, "{} -> {}", out.name, text);
        field->error = text::unescape_output(text);
        out.state = State::Failed;
        out.detail = text;  // as received in this frame; unescaped from the next one on
        return out;
    }
    const net::HttpReply& http = **reply;
    if (http.response.status != 200) {
        log::error(kTarget, "{} -> get_update_info - {}", out.name, http.response.status);
        out.state = State::HttpFailed;
        out.detail = text::unescape_output(http.response.status_text);
        if (http.text && !http.text->empty()) out.body = text::unescape_output(*http.text);
        // With a 503, this frame shows HttpFailed and any body; the next one finds this recorded
        // error and shows Failed with the status text alone.
        field->error = out.detail;
        return out;
    }
    auto error = decode_reply_header_info(header, node.repaint_ctx().value_or(net::RepaintContext{}));
    if (!error) return {};
    log::error(kTarget, "{} -> {}", out.name, error->text);
    out.state = State::Failed;
    out.detail = text::unescape_output_owned(std::move(error->text));
    // The decoder has dropped the request; the failure is kept in its place.
    agent::PendingRequest failed;
    failed.name = out.name;
    // The error makes the next frame return before it would poll this request, which has no reply
    // to wait for.
    failed.error = out.detail;
    field.emplace(std::move(failed));
    return out;
}

}  // namespace velk::tree::node_panel
