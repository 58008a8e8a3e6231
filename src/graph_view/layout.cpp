/*
 * Turns a graph that may share nodes or contain cycles into layered rectangles. A breadth pass
 * measures subtrees bottom-up, then a placing pass hands out slots and depths top-down and gathers
 * the largest extent per depth, which becomes a table of depth bands. The order matters: slots are
 * cut from the measured breadths, and the bands need the gathered extents. `GraphView::layout`
 * runs this for one root after another, then converts depth and slot into screen positions and
 * shifts the result so that the selection stays put.
 */
#include "graph_view/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velk::graph_view {
namespace {

constexpr float kSpacing = 20.0f;
constexpr float kBandRows = 3.0f;

bool depth_is_x(Direction d) { return d == Direction::LeftToRight || d == Direction::RightToLeft; }
bool depth_is_reversed(Direction d) { return d == Direction::RightToLeft || d == Direction::BottomToTop; }

// The larger of the two; the first when they cannot be compared (NaN).
float larger(float first, float second) { return second > first ? second : first; }

// Unsigned addition wraps, and a wrapped sum is smaller than its operands. A shared subtree counts
// once per parent, so a chain of diamonds doubles the count at each level; a wrapped count would
// sort a huge subtree among the smallest.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t s = a + b;
    return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

// An expired parent link counts as no parent, so a node whose parents are all gone becomes a root.
bool is_root(const GraphNode& node) {
    for (const auto& [id, parent] : node.parents)
        if (!parent.expired()) return false;
    return true;
}

}  // namespace

float size_across(const GraphNode& node, Direction d) {
    return depth_is_x(d) ? node.rect.height() : node.rect.width();
}

float extent_along(const GraphNode& node, Direction d) {
    return depth_is_x(d) ? node.rect.width() : node.rect.height();
}

void layout_subtree_breadth(GraphNode& node, Direction direction, std::set<std::uint64_t>& visited) {
    if (!visited.insert(node.id).second) return;
    struct Frame {
        GraphNode* node;
        NodeMap::iterator next;
        std::uint64_t leaves;
        float breadth;
    };
    // An explicit stack: a long chain from bad data must not overflow the call stack.
    std::vector<Frame> stack{{&node, node.children.begin(), 0, 0.0f}};
    // Holds just the nodes from the start down to the current one, while `visited` keeps finished
    // ones too. The difference separates a cycle, which is skipped, from a shared child, which is
    // counted again.
    std::set<std::uint64_t> path{node.id};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next != f.node->children.end()) {
            GraphNode* child = f.next->second.get();
            ++f.next;
            if (!child || path.contains(child->id)) continue;  // a cycle back up
            // A visited child that is not on the path adds the totals it already has, without a
            // second descent.
            if (!visited.insert(child->id).second) {
                f.leaves = add_saturating(f.leaves, child->leaves);
                f.breadth += child->breadth;
                continue;
            }
            path.insert(child->id);
            // Growing the stack can move its frames and leave `f` dangling, so the loop starts
            // over and fetches the top again.
            stack.push_back({child, child->children.begin(), 0, 0.0f});
            continue;
        }
        GraphNode* done = f.node;
        const float own = size_across(*done, direction) + kSpacing;
        // Also true when the only links are null or lead back up the path: such a node counts as
        // one leaf.
        if (f.leaves == 0) {
            done->leaves = 1;
            done->breadth = own;
        } else {
            // A parent wider than its children's slots keeps its own room, so
            // that it never overlaps its neighbours.
            done->leaves = f.leaves;
            done->breadth = larger(own, f.breadth);
        }
        path.erase(done->id);
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().leaves = add_saturating(stack.back().leaves, done->leaves);
            stack.back().breadth += done->breadth;
        }
    }
}

void layout_place_subtree(GraphNode& node, Direction direction, GraphView& view, std::set<std::uint64_t>& visited) {
    if (!visited.insert(node.id).second) return;
    struct Frame {
        GraphNode* node;
        // Positions rather than pointers, because `order` can reallocate while deeper nodes append
        // their children.
        std::size_t begin;
        std::size_t end;
        std::size_t next;
        float running;
    };
    // Children of every node on the path, sorted, in one buffer used as a stack.
    std::vector<GraphNode*> order;
    std::vector<Frame> stack;
    std::set<std::uint64_t> path;

    auto enter = [&](GraphNode* n) {
        const std::size_t begin = order.size();
        for (const auto& [id, child] : n->children)
            if (child) order.push_back(child.get());
        // Equal leaf counts keep the map's order, so the same graph gives the same arrangement
        // each time.
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.end(),
                         [](const GraphNode* a, const GraphNode* b) { return a->leaves < b->leaves; });
        path.insert(n->id);
        float used = 0.0f;
        // Leaves out the same children the loop below skips, or the centring would reserve room
        // for slots nobody gets. With a breadth of 220 and two children of 80, `spare` is 30 and
        // the children start 30 and 110 into the slot.
        for (std::size_t i = begin; i < order.size(); ++i)
            if (!path.contains(order[i]->id)) used += order[i]->breadth;
        // Children narrower than their parent sit in the middle of its slot.
        const float spare = n->breadth > used ? (n->breadth - used) * 0.5f : 0.0f;
        stack.push_back({n, begin, order.size(), begin, n->offset + spare});
    };

    enter(&node);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.end) {
            GraphNode* child = order[f.next++];
            if (path.contains(child->id)) continue;  // a cycle back up: no slot
            // The deeper parent wins: with links A to B, A to C and B to C, and A at depth 0, C
            // ends at depth 2.
            child->depth = std::max(child->depth, f.node->depth + 1);
            const float e = extent_along(*child, direction);
            auto [slot, inserted] = view.depth_extents.try_emplace(child->depth, e);
            if (!inserted && (std::isnan(slot->second) || e > slot->second)) slot->second = e;
            child->offset = f.running;
            f.running += child->breadth;
            if (visited.insert(child->id).second) enter(child);
            continue;
        }
        path.erase(f.node->id);
        order.resize(f.begin);
        stack.pop_back();
    }
}

void depth_offsets(GraphView& view, float heading_height) {
    view.depth_table.clear();
    float t = 0.0f;
    for (const auto& [depth, extent] : view.depth_extents) {
        // `t` is the far edge of a band. With a heading height of 20 and extents 0, 50 and 30, the
        // table is 60, 170 and 260.
        t = (kBandRows * heading_height + t) + extent;
        view.depth_table.push_back(t);
    }
}

void GraphView::layout(float heading_height) {
    // `relayout` stays set here, so the request is not lost.
    if (!painter) return;
    nodes_changed();
    kept_shift_ = {};
    const Rect v = painter->clip;
    std::optional<Vec2> c0;
    // Taken before any rectangle moves; the shift at the end needs the old centre.
    if (auto sel = selection.lock()) c0 = sel->rect.centre();

    std::vector<GraphNode*> roots;
    for (const auto& [id, node] : nodes)
        if (node && is_root(*node)) roots.push_back(node.get());
    // Every listed node has a living parent, as in a pure cycle. The `>=` picks the last of those
    // tied for most children.
    if (roots.empty()) {
        GraphNode* most = nullptr;
        for (const auto& [id, node] : nodes)
            if (node && (!most || node->children.size() >= most->children.size())) most = node.get();
        if (most) roots.push_back(most);
    }

    // Roots stand side by side and share the depth bands, so the state is
    // reset once for all of them.
    LayoutState fresh = graph_view_state_new();
    depth_table = std::move(fresh.depth_table);
    depth_extents = std::move(fresh.depth_extents);
    float total = 0.0f;
    for (GraphNode* r : roots) {
        std::set<std::uint64_t> visited;
        layout_subtree_breadth(*r, direction, visited);
        // Both passes return at once if the root is already in the set, so the second needs it
        // empty.
        visited.clear();
        r->offset = total;
        layout_place_subtree(*r, direction, *this, visited);
        total += r->breadth;
    }
    depth_offsets(*this, heading_height);

    const bool along_x = depth_is_x(direction);
    const bool reversed = depth_is_reversed(direction);
    const float depth_min = along_x ? v.min.x : v.min.y;
    const float depth_max = along_x ? v.max.x : v.max.y;
    // The breadth of all roots is centred on the view.
    const float breadth_mid = along_x ? v.centre().y : v.centre().x;
    for (const auto& [id, node] : nodes) {
        if (!node) continue;
        const std::uint64_t d = node->depth;
        const float t = d < depth_table.size() ? depth_table[d] : 0.0f;
        auto e_it = depth_extents.find(d);
        const float e = e_it != depth_extents.end() ? e_it->second : 0.0f;
        // Subtracting the extent gives the near edge of the band, where the node's centre goes:
        // 170 - 50 puts depth 1 at 120 from the starting side.
        const float along = reversed ? depth_max - (t - e) : depth_min + t - e;
        // Roots of breadth 100 and 220 total 320, so their centres land at 110 before and 50 after
        // the middle.
        const float across = breadth_mid - total * 0.5f + node->offset + node->breadth * 0.5f;
        const Vec2 target = along_x ? Vec2{along, across} : Vec2{across, along};
        const Rect old = node->rect;
        const Vec2 new_min = target - old.centre() + old.min;
        node->rect = {new_min, (old.max - old.min) + new_min};
    }

    if (auto it = nodes.find(0); it != nodes.end() && it->second) {
        GraphNode& n = *it->second;
        // Node 0 moves back by its own full extent, away from the deeper bands: one 80 wide goes
        // 80 left in LeftToRight and 80 right in RightToLeft.
        const float back = extent_along(n, direction) * (reversed ? -1.0f : 1.0f);
        n.rect = n.rect.translated(along_x ? Vec2{-back, 0.0f} : Vec2{0.0f, -back});
    }

    if (c0) {
        if (auto sel = selection.lock()) translate_all(*c0 - sel->rect.centre());
    }
    if (request_repaint) request_repaint();
    relayout = false;
}

}  // namespace velk::graph_view
