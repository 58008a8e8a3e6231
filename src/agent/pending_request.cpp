#include "agent/pending_request.h"

namespace velk::agent {

// The value goes into the slot before the wake-up, so the frame that the
// wake-up causes always finds it there.
void on_fetch_done(const std::optional<net::RepaintContext>& repaint, ReplySender& slot, net::Reply reply) {
    slot.send(std::move(reply));
    if (repaint) repaint->request_repaint();
}

void on_login_fetch_done(const net::RepaintContext& repaint, ReplySender& slot, net::Reply reply) {
    slot.send(std::move(reply));
    repaint.request_repaint();
}

void on_rest_fetch_done(const net::RepaintContext& repaint, ReplySender& slot, net::Reply reply) {
    slot.send(std::move(reply));
    repaint.request_repaint();
}

}  // namespace velk::agent
