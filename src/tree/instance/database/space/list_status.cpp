/*
 * Turns the state of a list's request into what the panel shows in this frame. With a request
 * present it polls the reply and translates the outcome; with none it repeats the decode error
 * kept from earlier, if there is one.
 */
#include "tree/instance/database/space/list_status.h"

#include "log/log.h"

namespace velk::tree::instance::database::space {

ListStatus poll_list(std::optional<agent::PendingRequest>& request, std::optional<KeptError>& kept,
                     const ListLog& log, const std::optional<net::RepaintContext>& repaint,
                     const agent::BodyDecoder& decode) {
    using State = agent::ViewReply::State;
    using ui::RequestMark;
    ListStatus out;
    if (!request) {
        if (kept) {
            out.mark = RequestMark::Failed;
            out.name = kept->name;
            out.detail = kept->text;
        }
        return out;
    }
    // Read before the poll, which may store a new error in the request or drop it. A failure
    // arriving in this frame therefore sets the flag only from the next one.
    out.request_failed = request->error.has_value();
    agent::ViewReply reply = agent::poll_view_reply(request, log.target, log.op, repaint, decode);
    out.name = std::move(reply.name);
    out.detail = std::move(reply.detail);
    switch (reply.state) {
        case State::None: break;
        case State::Pending: out.mark = RequestMark::Pending; break;
        case State::Failed: out.mark = RequestMark::Failed; break;
        case State::HttpFailed:
            out.mark = RequestMark::HttpFailed;
            out.body = std::move(reply.body);
            break;
        case State::Decoded:
            out.decoded = true;
            kept.reset();
            break;
        case State::DecodeFailed:
            log::error(log.parse_target, "{}: parse error: {}", log.type_name, out.detail);
            log::error(log.target, "{} -> {}", out.name, out.detail);
            // Copied, not moved, as `out` still carries both texts to the caller. Later frames
            // find no request and show this copy.
            kept = KeptError{out.name, out.detail};
            out.mark = RequestMark::Failed;
            break;
    }
    return out;
}

}  // namespace velk::tree::instance::database::space
