#pragma once
// The state of the object tree that the application holds for its whole
// life: the root group, the indexes of nodes and groups by identity, the
// navigation history whose entry at the cursor is the selected node, the
// parent of a node about to be moved, the hosts/clusters view kind the loaded
// groups share, the outstanding "node-tree" request and the shared Agent.
// Made afresh by the top bar's refresh and by every tree build. GUI thread only.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "tree/group/group.h"
#include "tree/node.h"
#include "tree/node_id.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree {

using GroupRef = std::shared_ptr<group::Group>;

struct Tree {
    // A bare state: a root group {0, 0, 0, root} that is expanded but not
    // initialised (the shell's start-up work runs while it is not), an empty
    // history, the hosts view, and only the root in the node index.
    explicit Tree(agent::AgentHandle agent);

    Tree(Tree&&) noexcept = default;
    Tree& operator=(Tree&&) noexcept = default;

    // Clears the target's init flag (when it is alive), drops the history
    // after the cursor, appends the target and points the cursor at it.
    // A released target is recorded too; it just never resolves.
    void select_node(const NodeWeak& target);
    // The node at the cursor while it is alive; null otherwise.
    NodeRef current() const;

    // Back and forward move the cursor only: no node is asked for data again.
    bool can_go_back() const { return cursor > 0; }
    bool can_go_forward() const { return !history.empty() && cursor + 1 < history.size(); }
    void go_back();
    void go_forward();

    // Sends "node-tree" to the agent's own host; an earlier request's reply
    // is never taken.
    void request_tree();

    std::vector<NodeWeak> history;
    std::size_t cursor = 0;
    // The parent of the node to be moved (the selected node), while a move is chosen.
    std::optional<NodeId> move_source;
    // The node that was picked for the move: the targets are offered only
    // while it is the current node, so moving the history cursor never turns
    // a pending move into one with a wrong old parent.
    std::optional<NodeId> move_node;
    group::ViewCell view_kind;
    std::optional<agent::PendingRequest> tree_request;
    // The last "node-tree" reply that did not decode; the tree it would have
    // replaced stays. Shown beside the rows until the next request.
    std::optional<std::string> tree_error;
    GroupRef root;
    agent::AgentHandle agent;
    std::map<NodeId, GroupRef> group_index;
    std::map<NodeId, NodeRef> node_index;
};

inline constexpr NodeId kRootId{0, 0, 0, NodeType::Root};

}  // namespace velk::tree
