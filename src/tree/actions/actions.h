#pragma once
// Applying the tree actions that the agent confirmed: the console never
// changes its object tree on its own, it asks the agent ("node-tree-new",
// "node-tree-del", "node-tree-move", the cluster membership presets) and
// makes the same change locally once the answer says it was done. Plain
// model code; GUI thread only.
#include "agent/agent.h"
#include "json/value.h"
#include "tree/tree.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::actions {

using Outcome = std::optional<std::string>;  // an error text, or nothing when done

// "NodeId { oid: 4, parent_oid: 0, instance_oid: 0, ty: Group }"
std::string debug_form(const NodeId& id);

// Reads the body (one JSON object whose "output" is an object naming the
// "action") and applies it. The result code is not looked at here: the
// poller only hands over replies the agent confirmed.
Outcome apply_tree_action(Tree& tree, std::string_view body);
// The same on an already parsed "output" value.
Outcome apply_output(Tree& tree, const json::Value& output);

Outcome add_node(Tree& tree, const NodeId& created, const NodeId& parent);
void delete_node(Tree& tree, const NodeId& current, const NodeId& parent);
Outcome move_node(Tree& tree, const NodeId& current, const NodeId& old_parent, const NodeId& new_parent);
// No cluster means leaving the cluster.
Outcome update_cluster(std::map<NodeId, NodeRef>& index, const NodeId& instance,
                       const std::optional<NodeId>& cluster);

// Polls every pending tree action of the Agent once, applies each reply in
// the order it arrived and drops it from the list. Only a reply with HTTP
// status 200 and result code 0 changes the tree; a non-zero code ends the
// session, any other failure is logged and entered in the message log with
// code -1. Returns whether any action is still waiting.
bool poll_tree_actions(agent::Agent& agent, Tree& tree);

}  // namespace velk::tree::actions
