#pragma once
// One outstanding agent or REST request, kept by whoever sent it (a node
// field, an Agent field, a list entry). GUI thread only. Dropping it, or
// replacing it in its field, discards a reply that arrives later.
#include "net/oneshot.h"
#include "net/reply.h"
#include "net/repaint.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velk::agent {

using ReplySlot = net::SlotReceiver<net::Reply>;
using ReplySender = net::SlotSender<net::Reply>;

struct PendingRequest {
    std::string name;                  // preset name, or the URL path of a REST request
    std::optional<std::string> error;  // recorded by a poller that keeps a failed request for display
    ReplySlot slot;
    std::uint8_t method = 1;  // 0 GET, 1 POST, 2 DELETE, 3 PATCH

    // The reply once it is there (the same one on every later poll), else null.
    const net::Reply* poll() { return slot.poll(); }
    // Whether it is out on the wire, its reply still to come; a reply that
    // came and is kept unapplied is not.
    bool on_the_wire() const { return slot.is_waiting(); }
};

// Completions of the senders: repaint first, then the one send into the slot
// (dropped when the receiver is gone). They run on the network thread and
// touch nothing but their own slot end and repaint handle.
void on_fetch_done(const std::optional<net::RepaintContext>& repaint, ReplySender& slot, net::Reply reply);
void on_login_fetch_done(const net::RepaintContext& repaint, ReplySender& slot, net::Reply reply);
void on_rest_fetch_done(const net::RepaintContext& repaint, ReplySender& slot, net::Reply reply);

}  // namespace velk::agent
