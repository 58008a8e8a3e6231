/*
 * Advances a load request by one step per call and says what to draw for it. An absent request
 * gives an empty view, a recorded error is shown again, and otherwise the reply is polled and
 * either recorded as a failure or handed to `take`. Both takers share the error kept in `field`,
 * so whichever meets a failure first decides the text that later calls show.
 */
#pragma once
// The shared poll of the schema list and the schema objects requests.
#include "log/log.h"
#include "net/reply.h"
#include "text/unescape.h"
#include "tree/instance/database/schemas/schemas_node.h"

#include <fmt/format.h>

namespace velk::tree::instance::database::schemas {

template <class Take>
LoadView poll_load(std::optional<agent::PendingRequest>& field, Taker taker, std::string_view target, Take&& take) {
    using ui::RequestMark;
    if (!field) return {};
    LoadView out;
    out.name = field->name;
    // A recorded error ends the call here, which is why a failure is logged only by the call that
    // met it.
    if (field->error) {
        out.mark = RequestMark::Failed;
        out.detail = *field->error;
        return out;
    }
    const net::Reply* reply = field->poll();
    if (!reply) {
        out.mark = RequestMark::Pending;
        return out;
    }
    if (!reply->has_value()) {
        log::error(target, "{} -> {}", out.name, reply->error());
        out.mark = RequestMark::Failed;
        out.detail = reply->error();  // as received in this frame
        field->error = text::unescape_output(reply->error());
        return out;
    }
    const net::HttpReply& http = **reply;
    if (http.response.status != 200) {
        log::error(target, "{} -> get_info - {}", out.name, http.response.status);
        if (taker == Taker::Tree) {
            field->error = fmt::format("{}", http.response.status);
            out.mark = RequestMark::Failed;
            out.detail = *field->error;
            return out;
        }
        // The body goes out in this view only: the next call finds `error` set and returns Failed
        // with the reason text alone.
        out.mark = RequestMark::HttpFailed;
        out.detail = text::unescape_output(http.response.status_text);
        if (http.text && !http.text->empty()) out.body = text::unescape_output(*http.text);
        field->error = out.detail;
        return out;
    }
    // `take` works on the same field and can empty it, so `field`, `reply` and `http` are not read
    // after this; the name was copied at the start.
    std::optional<json::Error> error = take();
    if (!error) return {};
    log::error(target, "{} -> {}", out.name, error->text);
    out.mark = RequestMark::Failed;
    out.detail = text::unescape_output_owned(std::move(error->text));
    // The decoder has dropped the request; its failure stays in its place
    // until the next request.
    agent::PendingRequest failed;
    failed.name = out.name;
    failed.error = out.detail;
    field.emplace(std::move(failed));
    return out;
}

}  // namespace velk::tree::instance::database::schemas
