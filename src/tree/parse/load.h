#pragma once
// Taking the "node-tree" reply: the model half of `get_tree`. Polls the
// tree request once, logs and records failures, builds the tree from a good
// reply, and says what the root row's body draws this frame. GUI thread only.
#include "tree/tree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::parse {

struct TreeLoad {
    enum class State : std::uint8_t {
        Idle,          // nothing to show
        Pending,       // spinner, hover text `name`
        Failed,        // "err" icon, hover text `name` + " -> " + detail
        HttpFailed,    // "err" icon, hover lines `name`, detail, and `body` when present
        DecodeFailed,  // "err" icon as Failed; the rows of the kept tree still follow
    };
    State state = State::Idle;
    // Views into the tree state's request or error, valid until the next
    // call; no text is copied while a failure stays on screen.
    std::string_view name;
    std::string_view detail;
    std::optional<std::string> body;  // the first frame of an HTTP failure only
    bool rows = true;  // whether the root's children rows follow
};

inline constexpr std::string_view kTreePreset = "node-tree";

// May replace the whole tree state (a good reply is built at once): hold no
// reference into `tree` across the call.
TreeLoad take_tree_reply(Tree& tree);

}  // namespace velk::tree::parse
