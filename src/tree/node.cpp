#include "tree/node.h"

#include "agent/presets/preset_request.h"
#include "tree/navigator/row_index.h"

#include <algorithm>
#include <iterator>

namespace velk::tree {

namespace {

bool by_name(const NodeRef& a, const NodeRef& b) { return a->name() < b->name(); }

// Post-order walk of `collapse_except`: closes what does not lead to `id` and
// says whether `node`'s subtree below it holds `id`, so each node is visited
// once instead of searching every subtree again.
bool collapse_below(Node& node, const NodeId& id) {
    bool found = false;
    if (node.owns_children()) {
        for (const NodeRef& child : node.children()) {
            const bool below = collapse_below(*child, id);
            found = found || below || child->id() == id;
        }
    }
    if (!found) node.header().opened = false;
    return found;
}

}  // namespace


Node::Node(NodeHeader&& header) : header_(std::move(header)) {}

Node::~Node() {
    NodeList owned;
    owned.swap(header_.children);
    release_owned(owned);
}

void Node::take_owned_children(NodeList& out) { hand_over(header_.children, out); }

void Node::drop_children() {
    NodeList owned;
    take_owned_children(owned);
    release_owned(owned);
}

void Node::hand_over(NodeList& from, NodeList& out) {
    // Dropping a shared reference never destroys its node, so nothing
    // recurses here.
    for (NodeRef& child : from)
        if (child && child.use_count() == 1) out.push_back(std::move(child));
    from.clear();
}

void Node::release_owned(NodeList& list) {
    while (!list.empty()) {
        NodeRef node = std::move(list.back());
        list.pop_back();
        if (node && node.use_count() == 1) node->take_owned_children(list);
    }
}

std::string Node::label_for(std::string_view name) const {
    const std::string_view glyph = node_type_glyph(header_.node_id.ty);
    std::string out;
    out.reserve(glyph.size() + 1 + name.size());
    out.append(glyph).append(" ").append(name);
    return out;
}

agent::ConnStr Node::conn_str() const { return header_.agent->conn_str(); }

void Node::add_child(NodeRef child) {
    NodeList& list = header_.children;
    list.push_back(std::move(child));
    if (list.size() < 2) return;
    // std::string compares bytes as unsigned: "B" < "a" < "b", a prefix first.
    // When the list was in order before this child came, moving the child
    // behind its equals is exactly what a stable sort gives, at linear cost;
    // names edited since the last add need the full sort.
    const auto last = list.end() - 1;
    if (std::is_sorted(list.begin(), last, by_name)) {
        const auto at = std::upper_bound(list.begin(), last, *last, by_name);
        std::rotate(at, last, list.end());
    } else {
        std::stable_sort(list.begin(), list.end(), by_name);
    }
}

void Node::add_children(NodeList children) {
    NodeList& list = header_.children;
    // Each add_child leaves the list as a stable sort of what it held and the
    // new child, so one stable sort of the whole is the same list.
    list.insert(list.end(), std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
    std::stable_sort(list.begin(), list.end(), by_name);
}

bool Node::contains(const NodeId& id) const {
    if (!owns_children()) return false;
    for (const NodeRef& child : children())
        if (child->id() == id || child->contains(id)) return true;
    return false;
}

void Node::expand_all() {
    reload();
    header_.opened = true;
    if (!owns_children()) return;
    for (const NodeRef& child : children()) child->expand_all();
}

void Node::collapse_except(const NodeId& id) { collapse_below(*this, id); }

void Node::request_new(NodeType kind) const {
    agent::Agent& agent = *header_.agent;
    agent.send_node_tree_new(agent::PresetRequest::node_tree_new(agent.conn_str(), kind, id()));
}

void Node::request_move(const NodeId& old_parent, const NodeId& new_parent) const {
    agent::Agent& agent = *header_.agent;
    agent.send_node_tree_move(agent::PresetRequest::node_tree_move(agent.conn_str(), id(), old_parent, new_parent));
}

void Node::request_del(const NodeId& parent) const {
    agent::Agent& agent = *header_.agent;
    agent.send_node_tree_del(agent::PresetRequest::node_tree_del(agent.conn_str(), id(), parent));
}

void Node::request_update() {
    // The agent handle is copied first: the send replaces a header field.
    const agent::AgentHandle agent = header_.agent;
    const std::string host = agent->host;
    const HeaderInfo& shown = header_.info.current();
    agent->send_node_tree_upd(
        host, agent::PresetRequest::node_tree_upd(agent->conn_str(), id(), shown.name, shown.comment, info_json()),
        header_.promise_update_info);
}

std::optional<net::RepaintContext> Node::repaint_ctx() const {
    if (!header_.agent) return std::nullopt;
    return header_.agent->repaint_ctx;
}

void Node::request_status() {
    // The host's own cell, the one its status indicator reads; a host that
    // has no DNS name yet has no agent to ask.
    if (header_.node_id.ty == NodeType::Host && !addr()->host.empty())
        header_.agent->send_agent_status(repaint_ctx().value_or(net::RepaintContext{}), addr()->host);
    reload();
}

void Node::reload() {
    if (!header_.opened) refresh();
}

std::string Node::debug_text() const { return header_.debug_text(); }

}  // namespace velk::tree
