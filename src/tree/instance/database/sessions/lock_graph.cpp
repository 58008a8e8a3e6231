/*
 * Turns a list of sessions into a graph of who blocks whom. Both public overloads feed one
 * template, which first gathers every pid named as a blocker, then picks the sessions that take
 * part, then links nodes through node_for, and last chooses the selection. Sessions that neither
 * block nor wait never enter the graph. The passes must keep this order, since each relies on the
 * complete result of the one before.
 */
#include "tree/instance/database/sessions/lock_graph.h"

#include "log/log.h"

#include <functional>

#include <set>

namespace velk::tree::instance::database::sessions {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::database::sessions";

struct Entry {
    std::vector<std::uint64_t> blocked_by;
    std::uint64_t pid = 0;
};

// Finds or makes the node, so a session named as a blocker before its own entry is reached still
// ends up as one node, whichever comes first.
std::shared_ptr<graph_view::GraphNode> node_for(graph_view::NodeMap& nodes, std::uint64_t id) {
    auto it = nodes.find(id);
    if (it != nodes.end()) return it->second;
    auto node = graph_view::make_graph_node(id, std::make_unique<LockNode>(id));
    // A lock node never has a colour of its own.
    node->colour_is_fixed = true;
    nodes.emplace(id, node);
    return node;
}

}  // namespace

LockNode::LockNode(std::uint64_t node_id) : id(node_id), title_(lock_node_label(node_id)) {}

void LockNode::merged() { title_ = lock_node_label(pid != 0 ? pid : id); }

std::string lock_node_label(std::uint64_t pid) { return pid == 0 ? std::string("Locks") : std::to_string(pid); }

namespace {

template <class List, class Get>
graph_view::GraphView build(const List& list, Get get, const ProcessMap& processes) {
    std::set<std::uint64_t> blockers;
    for (const auto& item : list) {
        const Process& p = get(item);
        blockers.insert(p.blocking_pids.begin(), p.blocking_pids.end());
    }

    std::vector<Entry> entries;
    for (const auto& item : list) {
        const Process& p = get(item);
        if (p.pid == 0) {
            // Warns only when the record would have had a place in the graph; an unreadable pid on
            // an uninvolved session is dropped silently.
            if (!p.blocking_pids.empty() || blockers.contains(0))
                log::warn(kTarget, "a session without a readable pid is left out of the lock graph");
            continue;
        }
        // With 10 blocked by 20, and 20 and 30 waiting on nobody, the entries are 10 under 20 and
        // 20 under 0; 30 is skipped.
        if (!p.blocking_pids.empty())
            entries.push_back({p.blocking_pids, p.pid});
        else if (blockers.contains(p.pid))
            entries.push_back({{0}, p.pid});
    }

    graph_view::NodeMap nodes;
    for (const Entry& e : entries) {
        auto node = node_for(nodes, e.pid);
        auto* lock = node->template payload_as<LockNode>();
        lock->blocked_by = e.blocked_by;
        lock->pid = e.pid;
        auto found = processes.find(e.pid);
        // A pid missing from the map leaves the weak pointer empty, so readers must check it.
        lock->process = found != processes.end() ? found->second : std::shared_ptr<Process>();
        lock->merged();
        for (std::uint64_t b : e.blocked_by) {
            auto blocker = node_for(nodes, b);
            graph_view::link_graph_nodes(blocker, node);
        }
    }
    for (auto& [id, node] : nodes) node->template payload_as<LockNode>()->merged();

    std::shared_ptr<graph_view::GraphNode> selected;
    if (auto it = nodes.find(0); it != nodes.end()) {
        selected = it->second;
    } else {
        // Without node 0, take the first node with no children. If 1 and 2 block each other, both
        // have children and nothing is selected.
        for (auto& [id, node] : nodes)
            if (node->children.empty()) {
                selected = node;
                break;
            }
    }
    graph_view::GraphView view(nullptr, std::move(nodes));
    view.direction = graph_view::Direction::TopToBottom;
    // Not the view's own fallback to the node with the most children: a
    // graph of cycles alone has no natural starting point.
    view.selection = selected;
    // Nothing of the sessions panel moves, marks or links lock nodes behind the view's back.
    view.nodes_change_through_view = true;
    return view;
}

}  // namespace

graph_view::GraphView build_lock_graph(const LockList& list, const ProcessMap& processes) {
    return build(list, [](const Process& p) -> const Process& { return p; }, processes);
}

graph_view::GraphView build_lock_graph(const std::vector<std::shared_ptr<Process>>& list,
                                       const ProcessMap& processes) {
    // Each pointer is dereferenced unchecked, so the list must hold no null.
    return build(list, [](const std::shared_ptr<Process>& p) -> const Process& { return *p; }, processes);
}

}  // namespace velk::tree::instance::database::sessions
