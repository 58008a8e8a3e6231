#pragma once
// The cluster membership of an instance: links to its host and cluster, and
// in edit mode the drop-down that asks the agent of the tree store to move
// the instance into another cluster or out of every cluster. The tree
// changes only when the top bar's tree-action poll applies the agent's
// confirmation. GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/instance.h"

#include <optional>
#include <string>

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance {

inline constexpr std::string_view kUpdateCluster = "node-tree-update-cluster";
inline constexpr std::string_view kUnsetCluster = "node-tree-unset-cluster";

// The params object of the action: every value a JSON string holding JSON
// text ("instance", and for a cluster "cluster" and "cluster_id" {"oid":N}).
std::string cluster_action_params(const NodeId& instance, const std::optional<NodeId>& cluster);
// Sends the action to the agent of the tree store and queues it on the
// agent's pending actions.
void set_instance_cluster(Instance& inst, const std::optional<NodeId>& cluster);
// A picked cluster whose action is no longer pending was either applied
// (which already cleared it) or refused: the drop-down comes back.
void settle_cluster_choice(Instance& inst);

void instance_mode_info(Instance& inst, const info_rows::Language& lang, Tree& tree);
void cluster_choice_menu(const std::optional<NodeId>& current, const info_rows::Language& lang, Instance& inst,
                         const agent::ClusterRegistry& index);

}  // namespace velk::tree::instance
