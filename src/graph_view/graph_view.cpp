#include "graph_view/graph_view.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velk::graph_view {
namespace {

std::shared_ptr<GraphNode> first_selection(const NodeMap& nodes) {
    if (auto it = nodes.find(0); it != nodes.end() && it->second) return it->second;
    for (const auto& [id, node] : nodes)
        if (node && node->children.empty()) return node;
    std::shared_ptr<GraphNode> most;
    for (const auto& [id, node] : nodes)
        if (node && (!most || node->children.size() >= most->children.size())) most = node;
    return most;
}

bool same_owner(const std::weak_ptr<GraphNode>& a, const std::weak_ptr<GraphNode>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

LayoutState graph_view_state_new() { return {{}, {{0, 0.0f}}}; }

GraphView::GraphView() {
    LayoutState s = graph_view_state_new();
    depth_table = std::move(s.depth_table);
    depth_extents = std::move(s.depth_extents);
}

GraphView::GraphView(const std::shared_ptr<GraphNode>& root_node, NodeMap node_map) : GraphView() {
    root = root_node;
    nodes = std::move(node_map);
    selection = first_selection(nodes);
}

GraphView::~GraphView() { release_graph(); }

GraphView::GraphView(GraphView&& other) noexcept
    : GraphViewState(std::move(other)),
      drawn_(std::move(other.drawn_)),
      drawn_root_(std::move(other.drawn_root_)),
      drawn_from_root_(other.drawn_from_root_),
      drawn_map_size_(other.drawn_map_size_),
      drawn_map_first_(other.drawn_map_first_),
      drawn_valid_(other.drawn_valid_),
      pan_pending_(other.pan_pending_),
      dragged_id_(other.dragged_id_),
      area_origin_(other.area_origin_) {
    other.nodes.clear();
    other.drawn_.clear();
    other.drawn_valid_ = false;
    other.forget_frame();
}

GraphView& GraphView::operator=(GraphView&& other) noexcept {
    if (this == &other) return *this;
    release_graph();
    GraphViewState::operator=(std::move(other));
    drawn_ = std::move(other.drawn_);
    drawn_root_ = std::move(other.drawn_root_);
    drawn_from_root_ = other.drawn_from_root_;
    drawn_map_size_ = other.drawn_map_size_;
    drawn_map_first_ = other.drawn_map_first_;
    drawn_valid_ = other.drawn_valid_;
    pan_pending_ = other.pan_pending_;
    dragged_id_ = other.dragged_id_;
    area_origin_ = other.area_origin_;
    other.nodes.clear();
    other.drawn_.clear();
    other.drawn_valid_ = false;
    // What this view drew last was drawn from the graph it had before.
    forget_frame();
    other.forget_frame();
    return *this;
}

void GraphView::release_graph() {
    kept_shift_ = {};
    // Hold every reachable node first, then cut the links: no node dies while
    // its links are being walked, and none dies recursively.
    std::vector<std::shared_ptr<GraphNode>> held;
    held.reserve(nodes.size());
    // Hashed, sized for the map: a graph of thousands of nodes is released on
    // every rebuild, and an ordered set made a node of its own for each.
    std::unordered_set<const GraphNode*> seen;
    seen.reserve(nodes.size());
    for (const auto& [id, node] : nodes)
        if (node && seen.insert(node.get()).second) held.push_back(node);
    for (std::size_t i = 0; i < held.size(); ++i)
        for (const auto& [id, child] : held[i]->children)
            if (child && seen.insert(child.get()).second) held.push_back(child);
    for (const auto& node : held) {
        node->children.clear();
        node->parents.clear();
    }
    nodes.clear();
    drawn_.clear();
    drawn_valid_ = false;
    forget_frame();
}

void GraphView::forget_frame() {
    // A new graph can be allocated where the old one was, at the same
    // addresses: nothing of the last drawing may be taken for it.
    edges_ = EdgeDrawing{};
    records_.clear();
    records_drawn_ = nullptr;
    ++records_generation_;
    measured_valid_ = false;
    minimap_.valid = false;
    node_windows_.clear();
    listed_.clear();
    looked_ = false;
    shown_last_.clear();
    marked_last_ = nullptr;
    remarked_.clear();
}

const std::vector<GraphNode*>& GraphView::drawn_nodes() {
    const std::shared_ptr<GraphNode> r = root.lock();
    const GraphNode* first = nodes.empty() ? nullptr : nodes.begin()->second.get();
    const bool fresh = drawn_valid_ && (r != nullptr) == drawn_from_root_ &&
                       (r ? same_owner(root, drawn_root_) : true) && drawn_map_size_ == nodes.size() &&
                       drawn_map_first_ == first;
    if (fresh) return drawn_;

    drawn_.clear();
    if (r) {
        NodeMap collected;
        collect_graph_nodes(*r, collected);
        collected.insert_or_assign(r->id, r);
        drawn_.reserve(collected.size());
        for (auto& [id, node] : collected) drawn_.push_back(node.get());
    } else {
        drawn_.reserve(nodes.size());
        for (const auto& [id, node] : nodes)
            if (node) drawn_.push_back(node.get());
    }
    drawn_root_ = r;
    drawn_from_root_ = r != nullptr;
    drawn_map_size_ = nodes.size();
    drawn_map_first_ = first;
    drawn_valid_ = true;
    return drawn_;
}

void GraphView::translate_all(Vec2 delta) {
    kept_shift_ = {};
    move_all(delta);
}

void GraphView::move_all(Vec2 delta) {
    nodes_changed();
    for (const auto& [id, node] : nodes)
        if (node) node->rect = node->rect.translated(delta);
    // Nodes the root reaches without being in `nodes` move with the rest.
    for (GraphNode* node : drawn_nodes()) {
        auto it = nodes.find(node->id);
        if (it == nodes.end() || it->second.get() != node) node->rect = node->rect.translated(delta);
    }
}

std::shared_ptr<GraphNode> GraphView::centring_node() const {
    if (auto sel = selection.lock()) return sel;
    if (auto r = root.lock()) return r;
    // The first tree of a graph without a root; a graph that is one cycle
    // has no node without parents, and then the one with most children leads.
    const auto has_parent = [](const GraphNode& n) {
        for (const auto& [pid, parent] : n.parents)
            if (!parent.expired()) return true;
        return false;
    };
    for (const auto& [id, node] : nodes)
        if (node && !has_parent(*node)) return node;
    std::shared_ptr<GraphNode> most;
    for (const auto& [id, node] : nodes)
        if (node && (!most || node->children.size() >= most->children.size())) most = node;
    return most;
}

namespace {

// How far a span [lo, hi] moves to lie inside [min, max]: not at all when it
// does; when it fits, to half its own length inside the edge it crossed (as
// far as the room allows), so that it does not end flush with the border;
// when it does not fit, its start to `min`.
float shift_into(float lo, float hi, float min, float max) {
    const float length = hi - lo;
    const float room = max - min;
    if (length > room) return min - lo;
    if (lo >= min && hi <= max) return 0.0f;
    const float margin = std::min(length, room - length) * 0.5f;
    return lo < min ? min + margin - lo : max - margin - hi;
}

// Back along one axis by what the shrinking moved, as far as the area grew:
// no further than the kept shift, and only toward undoing it.
float given_back(float kept, float grown) {
    if (grown <= 0.0f) return 0.0f;
    return kept < 0.0f ? std::min(-kept, grown) : -std::min(kept, grown);
}

}  // namespace

void GraphView::keep_in_view(const Rect& before, const Rect& after) {
    const Vec2 back{given_back(kept_shift_.x, after.width() - before.width()),
                    given_back(kept_shift_.y, after.height() - before.height())};
    if (!(back == Vec2{}) && std::isfinite(back.x) && std::isfinite(back.y)) {
        move_all(back);
        kept_shift_ = kept_shift_ + back;
    }
    Vec2 delta;
    const std::shared_ptr<GraphNode> focus = centring_node();
    if (focus && focus->rect.intersects(before)) {
        const Rect& n = focus->rect;
        delta = {shift_into(n.min.x, n.max.x, after.min.x, after.max.x),
                 shift_into(n.min.y, n.max.y, after.min.y, after.max.y)};
    } else {
        const Vec2 moved = after.centre() - before.centre();
        if (after.width() < before.width()) delta.x = moved.x;
        if (after.height() < before.height()) delta.y = moved.y;
    }
    if (!(delta == Vec2{}) && std::isfinite(delta.x) && std::isfinite(delta.y)) {
        move_all(delta);
        kept_shift_ = kept_shift_ + delta;
    }
}

void GraphView::pan_to_selection() {
    const std::shared_ptr<GraphNode> sel = centring_node();
    if (!sel) return;
    const Vec2 c = sel->rect.centre();
    const float w = sel->rect.width();
    const float h = sel->rect.height();
    const Rect a = painter ? painter->clip : Rect{};
    const Vec2 mid = a.centre();
    Vec2 target;
    switch (direction) {
        case Direction::LeftToRight: target = {a.min.x + w, mid.y}; break;
        case Direction::RightToLeft: target = {a.max.x - w, mid.y}; break;
        case Direction::TopToBottom: target = {mid.x, a.min.y + h}; break;
        case Direction::BottomToTop: target = {mid.x, a.max.y - h}; break;
    }
    translate_all(target - c);
}

}  // namespace velk::graph_view
