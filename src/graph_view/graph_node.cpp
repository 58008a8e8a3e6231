#include "graph_view/graph_node.h"

#include <vector>

namespace velk::graph_view {

GraphNode::~GraphNode() {
    std::vector<std::shared_ptr<GraphNode>> pending;
    for (auto& [id, child] : children) pending.push_back(std::move(child));
    children.clear();
    while (!pending.empty()) {
        std::shared_ptr<GraphNode> node = std::move(pending.back());
        pending.pop_back();
        // Only a node that dies here hands its children on; one still held
        // elsewhere keeps them.
        if (node && node.use_count() == 1) {
            for (auto& [id, child] : node->children) pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

std::shared_ptr<GraphNode> make_graph_node(std::uint64_t id, std::unique_ptr<GraphPayload> payload) {
    auto node = std::make_shared<GraphNode>();
    node->id = id;
    node->payload = std::move(payload);
    return node;
}

void link_graph_nodes(const std::shared_ptr<GraphNode>& parent, const std::shared_ptr<GraphNode>& child) {
    if (!parent || !child) return;
    // Graphs are mostly built in id order: the end is then the right place
    // and the insert does not search.
    parent->children.insert_or_assign(parent->children.end(), child->id, child);
    child->parents.insert_or_assign(child->parents.end(), parent->id, parent);
}

void collect_graph_nodes(const GraphNode& node, NodeMap& out) {
    std::vector<const GraphNode*> stack{&node};
    while (!stack.empty()) {
        const GraphNode* n = stack.back();
        stack.pop_back();
        // Reverse order on the stack walks children in ascending id, depth first.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
            if (!it->second) continue;
            auto [slot, inserted] = out.insert_or_assign(it->first, it->second);
            (void)slot;
            if (inserted) stack.push_back(it->second.get());
        }
    }
}

std::string node_window_key(std::uint64_t id) { return "node_" + std::to_string(id); }

}  // namespace velk::graph_view
