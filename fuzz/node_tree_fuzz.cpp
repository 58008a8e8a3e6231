// A "node-tree" reply body: the rows, the tree built from them, then the walks
// over the built tree and its release.
#include "fuzz_support.h"
#include "agent/agent.h"
#include "tree/group/group.h"
#include "tree/node_header.h"
#include "tree/parse/build.h"
#include "tree/parse/parse.h"
#include "tree/tree.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

using namespace velk;
using namespace velk::tree;

namespace {

// Every node reached from the root in the current view, each once (a node met
// twice would be drawn twice, and a cycle would never end a walk); only an
// instance stands in two places, under its host and under its cluster, which
// the root's own hosts list can show together in the clusters view. No
// recursion: a reply may nest deeply.
std::set<const Node*> walk(const Tree& tree) {
    std::map<const Node*, int> seen;
    std::vector<const Node*> stack{tree.root.get()};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        VELK_FUZZ_CHECK(node != nullptr);
        const int times = ++seen[node];
        VELK_FUZZ_CHECK(times == 1 || (times == 2 && node->id().ty == NodeType::Instance));
        if (times > 1) continue;
        for (const NodeRef& child : node->children()) stack.push_back(child.get());
    }
    std::set<const Node*> out;
    for (const auto& [node, times] : seen) out.insert(node);
    return out;
}

void check_tree(Tree& tree) {
    VELK_FUZZ_CHECK(tree.root != nullptr);
    VELK_FUZZ_CHECK(tree.current() == tree.root);
    std::set<const Node*> reached = walk(tree);
    *tree.view_kind = NodeType::Cluster;
    std::set<const Node*> in_clusters = walk(tree);
    *tree.view_kind = NodeType::Host;
    reached.insert(in_clusters.begin(), in_clusters.end());

    // Every index entry names a live node under its own identity. (A row
    // whose parent comes later stays in the index without a place in the
    // tree, so not every entry is reached.)
    for (const auto& [id, node] : tree.node_index) {
        VELK_FUZZ_CHECK(node != nullptr);
        VELK_FUZZ_CHECK(node->id() == id);
        VELK_FUZZ_CHECK(node->header().agent == tree.agent);
    }
    for (const auto& [id, group] : tree.group_index) {
        VELK_FUZZ_CHECK(group != nullptr);
        VELK_FUZZ_CHECK(group->id() == id);
        VELK_FUZZ_CHECK(tree.node_index.count(id) == 1);
    }
    // Every node of the tree shares the one Agent.
    for (const Node* node : reached) VELK_FUZZ_CHECK(node->header().agent == tree.agent);
}

}  // namespace

VELK_FUZZ_QUIET_OFFLINE_START()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto agent = std::make_shared<agent::Agent>();
    auto rows = parse::decode_tree_body(*agent, fuzz::as_text(data, size));
    fuzz::check_outcome(rows);
    if (!rows) return 0;

    std::vector<std::weak_ptr<Node>> all;
    {
        Tree tree(agent);
        parse::build_tree(tree, std::move(*rows));
        check_tree(tree);

        for (const auto& [id, node] : tree.node_index) all.push_back(node);
        tree.root->expand_all();
        const std::set<const Node*> shown = walk(tree);
        for (const Node* node : shown) VELK_FUZZ_CHECK(node->header().opened);
        // Closing towards a node leaves open only the nodes that lead to it.
        if (!tree.node_index.empty()) {
            const NodeId target = std::prev(tree.node_index.end())->first;
            tree.root->collapse_except(target);
            for (const Node* node : shown)
                if (node != tree.root.get()) VELK_FUZZ_CHECK(node->header().opened == node->contains(target));
        }
        sum_space(tree.root->header_mut());
        check_tree(tree);
    }
    // Released with the tree state: nothing is kept alive by a cycle.
    for (const auto& weak : all) VELK_FUZZ_CHECK(weak.expired());
    for (const auto& [name, host] : *agent->host_nodes) VELK_FUZZ_CHECK(host.expired());
    for (const auto& [id, cluster] : *agent->cluster_nodes) VELK_FUZZ_CHECK(cluster.expired());
    return 0;
}
