/*
 * Keeps the navigation as a list of weak references with a cursor, starts the tree with an indexed
 * root group, and asks the agent for the rows.
 */
#include "tree/tree.h"

namespace velk::tree {

Tree::Tree(agent::AgentHandle shared_agent)
    : view_kind(agent::make_cell<NodeType>(NodeType::Host)), agent(std::move(shared_agent)) {
    NodeHeader header;
    header.node_id = kRootId;
    header.agent = agent;  // the default header's own Agent goes
    header.opened = true;
    // The root always lists its hosts: its view cell is its own.
    root = std::make_shared<group::Group>(std::move(header), agent::make_cell<NodeType>(NodeType::Root));
    node_index.emplace(kRootId, root);
}

void Tree::select_node(const NodeWeak& target) {
    if (const NodeRef node = target.lock()) node->reset_init();
    if (history.size() > cursor + 1) history.resize(cursor + 1);
    // The first entry leaves the cursor at 0. With A, B, C and the cursor on B, selecting D cuts C
    // and gives A, B, D with the cursor on D.
    if (!history.empty()) ++cursor;
    move_source.reset();
    move_node.reset();
    history.push_back(target);
}

NodeRef Tree::current() const {
    if (cursor >= history.size()) return nullptr;
    return history[cursor].lock();
}

void Tree::go_back() {
    if (can_go_back()) --cursor;
}

void Tree::go_forward() {
    if (can_go_forward()) ++cursor;
}

void Tree::request_tree() {
    tree_error.reset();
    agent->send_preset_bare(agent->host, "node-tree", tree_request);
}

}  // namespace velk::tree
