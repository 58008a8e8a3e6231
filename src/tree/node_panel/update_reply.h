#pragma once
// The life of a node's "node-tree-upd" request as its header shows it: taken
// from the node's `promise_update_info` once a frame while the node's page is
// drawn. Deciding, logging and recording happen here; the header row only
// draws the result. GUI thread only.
#include "tree/node.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velk::tree::node_panel {

struct UpdateIndicator {
    enum class State : std::uint8_t {
        None,        // no update outstanding or recorded
        Pending,     // spinner, hover text `name`
        Failed,      // "err" icon, hover text `name` + " -> " + `detail`
        HttpFailed,  // "err" icon, tooltip lines `name`, `detail` and `body` when present
    };
    State state = State::None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;
};

// Polls the node's update request once and says what to draw.
// - a recorded failure is shown again without polling;
// - a transport failure or a status other than 200 is logged once and
//   recorded (unescaped) in the request, which stays;
// - a status-200 reply is decoded by `decode_reply_header_info`: success makes the agent's record the
//   stored one and ends the edit; a failed decode (not UTF-8, not JSON, no
//   result code, a non-zero code, a bad "output") is logged and kept as a
//   recorded failure, so that it stays visible beside the edit it concerns
//   until the next apply or revert.
UpdateIndicator poll_update_reply(Node& node);

}  // namespace velk::tree::node_panel
