/*
 * Checks the node graph behind the view: what a fresh node holds, how nodes are collected through
 * links that may form cycles, and who keeps them alive. The GraphView tests then cover which nodes
 * it draws and moves, which one it selects at first and where panning puts that one. A view keeps
 * its nodes in a map but refers to root and selection weakly, so either may expire while the view
 * lives on. Weak pointers held by the tests show when a graph has really been freed.
 */
#include "graph_view/graph_node.h"

#include "graph_fixture.h"
#include "graph_view/graph_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace velk::graph_view {
namespace {

using test::Graph;

// Keeps the order of its input, so the comparisons below check the drawing order as well as the
// set.
std::vector<std::uint64_t> ids(const std::vector<GraphNode*>& nodes) {
    std::vector<std::uint64_t> out;
    for (const GraphNode* n : nodes) out.push_back(n->id);
    return out;
}

// An all-zero rectangle is what marks a node as not measured yet.
TEST(GraphNode, NewNodeStartsClosedWithEverythingZero) {
    auto n = make_graph_node(7, std::make_unique<test::TestPayload>("t"));
    EXPECT_EQ(n->id, 7u);
    EXPECT_FALSE(n->open);
    EXPECT_FALSE(n->selected);
    EXPECT_EQ(n->rect, Rect{});
    EXPECT_EQ(n->leaves, 0u);
    EXPECT_EQ(n->depth, 0u);
    EXPECT_TRUE(n->parents.empty());
    EXPECT_TRUE(n->children.empty());
    EXPECT_FALSE(n->is_measured());
}

TEST(GraphNode, WindowKeyIsNodeAndDecimalId) {
    EXPECT_EQ(node_window_key(42), "node_42");
    // The largest 64-bit id shows that the key is written unsigned and in full.
    EXPECT_EQ(node_window_key(18446744073709551615ull), "node_18446744073709551615");
}

// The walk from node 1 must stop although 2 leads back to 1 and to itself. Node 1 is in the result
// because a link returns to it; the start is not added on its own account.
TEST(GraphNode, CycleUnderTheRootIsCollectedOnce) {
    Graph g;
    g.add(1);
    g.add(2);
    g.links({{1, 2}, {2, 1}, {2, 2}});
    NodeMap out;
    collect_graph_nodes(g[1], out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(1), g.nodes.at(1));
    EXPECT_EQ(out.at(2), g.nodes.at(2));
}

TEST(GraphNode, ParentLinksDoNotKeepAGraphAlive) {
    std::weak_ptr<GraphNode> root, leaf;
    {
        Graph g;
        root = g.add(0);
        leaf = g.add(1);
        g.link(0, 1);
        // Declared after the graph, so it is destroyed first, while the graph's map still holds
        // both nodes.
        GraphView view(g.nodes.at(0), g.nodes);
    }
    EXPECT_TRUE(root.expired());
    EXPECT_TRUE(leaf.expired());
}

// Nodes own their children, so two nodes that are each other's child would survive the loss of the
// map. The view therefore has to break the links when it is destroyed or assigned over.
TEST(GraphView, DroppingOrReplacingAViewFreesAGraphWithCycles) {
    std::weak_ptr<GraphNode> a, b;
    // Once this returns, its local pointers are gone and the view is the only outside owner. Each
    // call points a and b at the new pair of nodes.
    auto cyclic = [&] {
        NodeMap nodes;
        auto x = make_graph_node(1, nullptr), y = make_graph_node(2, nullptr);
        link_graph_nodes(x, y);
        link_graph_nodes(y, x);
        a = x;
        b = y;
        nodes[1] = x;
        nodes[2] = y;
        return GraphView(x, std::move(nodes));
    };
    {
        GraphView view = cyclic();
        EXPECT_FALSE(a.expired());
    }
    EXPECT_TRUE(a.expired());
    EXPECT_TRUE(b.expired());

    GraphView panel = cyclic();
    // The moved-from view must no longer touch the links when it goes, or it would take apart the
    // graph its successor now holds.
    GraphView moved = std::move(panel);
    EXPECT_FALSE(a.expired()) << "moving keeps the graph";
    moved = GraphView();
    EXPECT_TRUE(a.expired()) << "a replaced view frees its graph";
}

// A live root decides alone: what it reaches is drawn whether listed in the map or not, and listed
// nodes it does not reach are left out.
TEST(GraphView, DrawnNodesFollowTheRoot) {
    Graph g;
    g.add(0);
    g.add(1);
    g.add(5);  // in the map, but the root does not reach it
    g.link(0, 1);
    auto stray = make_graph_node(9, std::make_unique<test::TestPayload>("stray"));
    link_graph_nodes(g.nodes.at(1), stray);  // reached, but not in the map

    GraphView view(g.nodes.at(0), g.nodes);
    EXPECT_EQ(ids(view.drawn_nodes()), (std::vector<std::uint64_t>{0, 1, 9}));

    // An empty root draws the whole map; so does a root that its owner dropped.
    view.root.reset();
    EXPECT_EQ(ids(view.drawn_nodes()), (std::vector<std::uint64_t>{0, 1, 5}));
    {
        auto gone = make_graph_node(3, nullptr);
        view.root = gone;
        // Node 3 is not in the map and has no children, yet as a live root it is the whole
        // drawing.
        EXPECT_EQ(ids(view.drawn_nodes()), (std::vector<std::uint64_t>{3}));
    }
    EXPECT_EQ(ids(view.drawn_nodes()), (std::vector<std::uint64_t>{0, 1, 5}));
}

// The move covers the map and the nodes reached from the root together, each once. Node 0 belongs
// to both groups, and moving it twice would put it at (20, -10) instead of (10, -5).
TEST(GraphView, TranslateAllMovesUnlistedDrawnNodesToo) {
    Graph g;
    g.add(0, test::rect_at(0, 0, 10, 10));
    g.add(5, test::rect_at(100, 0, 10, 10));
    auto stray = make_graph_node(9, nullptr);
    stray->rect = test::rect_at(50, 50, 10, 10);
    link_graph_nodes(g.nodes.at(0), stray);
    GraphView view(g.nodes.at(0), g.nodes);
    view.translate_all({10, -5});
    EXPECT_EQ(g[0].rect, test::rect_at(10, -5, 10, 10));
    EXPECT_EQ(g[5].rect, test::rect_at(110, -5, 10, 10));
    EXPECT_EQ(stray->rect, test::rect_at(60, 45, 10, 10));
}

// The constructor tries three rules in turn: node 0 even if it has parents, then the lowest id
// without children, then the most children. In the third case nodes 2 and 3 have two children each
// and no node is a leaf, so the later one, 3, is taken.
TEST(GraphView, FirstSelectionRule) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> nodes;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> links;
        std::optional<std::uint64_t> selected;
    };
    const std::vector<Case> cases = {
        {"node 0 wins", {0, 1, 2}, {{1, 0}, {1, 2}}, 0},
        {"else the first leaf in id order", {3, 4, 5, 6}, {{3, 5}, {3, 6}, {4, 3}}, 5},
        {"else the most children, last such", {1, 2, 3}, {{1, 2}, {2, 1}, {3, 1}, {3, 2}, {2, 3}}, 3},
        {"ties among the most go to the higher id", {1, 2}, {{1, 2}, {2, 1}}, 2},
        {"empty map selects nothing", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        Graph g;
        for (auto id : c.nodes) g.add(id);
        for (auto [p, ch] : c.links) g.link(p, ch);
        // The root is the node with the lowest id and differs from the expected selection in
        // several cases, so the two cannot be confused.
        GraphView view(c.nodes.empty() ? nullptr : g.nodes.begin()->second, g.nodes);
        auto sel = view.selection.lock();
        if (c.selected) {
            ASSERT_TRUE(sel) << c.what;
            EXPECT_EQ(sel->id, *c.selected) << c.what;
        } else {
            EXPECT_FALSE(sel) << c.what;
        }
        EXPECT_TRUE(view.relayout);
        EXPECT_EQ(view.direction, Direction::TopToBottom);
    }
}

TEST(GraphView, InitialState) {
    GraphView view;
    EXPECT_TRUE(view.depth_table.empty());
    // The entry for depth 0 exists before any layout has run.
    EXPECT_EQ(view.depth_extents, (std::map<std::uint64_t, float>{{0, 0.0f}}));
    EXPECT_FALSE(view.painter);
    EXPECT_TRUE(view.root.expired());
    EXPECT_TRUE(view.selection.expired());
    EXPECT_TRUE(view.relayout);
    EXPECT_EQ(view.minimap_scale, 0.0f);
    EXPECT_EQ(view.direction, Direction::TopToBottom);
}

// The selection is centred across the view, and its centre is set one node size in from the side
// where the root stands. Node 0 is 100 by 40 with its centre at (350, 120); LeftToRight takes it
// to (100, 300), a move of (-250, 180), and BottomToTop to (400, 560), a move of (50, 440).
TEST(GraphView, PanToSelectionPlacesTheSelectionNearTheRootSide) {
    struct Case {
        Direction direction;
        Vec2 moved;
    };
    for (const Case& c : {Case{Direction::LeftToRight, {-250, 180}}, Case{Direction::TopToBottom, {50, -80}},
                          Case{Direction::RightToLeft, {350, 180}}, Case{Direction::BottomToTop, {50, 440}}}) {
        Graph g;
        g.add(0, {{300, 100}, {400, 140}});
        g.add(1, {{0, 0}, {10, 10}});
        GraphView view(g.nodes.at(0), g.nodes);
        view.painter = Painter{{{0, 0}, {800, 600}}, nullptr};
        view.direction = c.direction;
        view.pan_to_selection();
        EXPECT_EQ(g[0].rect, (Rect{Vec2{300, 100} + c.moved, Vec2{400, 140} + c.moved}))
            << static_cast<int>(c.direction);
        // The rest of the graph shifts by the same amount, so distances between nodes are kept.
        EXPECT_EQ(g[1].rect, (Rect{c.moved, Vec2{10, 10} + c.moved}));
    }

    // Nothing selected and no root: the first node without parents (the
    // first tree) stands in for the selection; node 2 is below node 1.
    Graph g;
    g.add(1, {{300, 100}, {400, 140}});
    g.add(2, {{300, 200}, {400, 240}});
    g.link(1, 2);
    GraphView none(nullptr, g.nodes);
    // The constructor has already selected a node, so the selection must be cleared to reach the
    // fallback.
    none.selection.reset();
    none.painter = Painter{{{0, 0}, {800, 600}}, nullptr};
    none.pan_to_selection();
    // Node 1's centre goes from (350, 120) to (400, 40). Had node 2 been chosen, the move would
    // have been 180 up instead of 80.
    EXPECT_EQ(g[1].rect, (Rect{{350, 20}, {450, 60}}));
    EXPECT_EQ(g[2].rect, (Rect{{350, 120}, {450, 160}}));

    GraphView empty;
    // With neither nodes nor a painter there is nothing to aim at, and the call must simply
    // return.
    empty.pan_to_selection();
    EXPECT_TRUE(empty.nodes.empty());
}

}  // namespace
}  // namespace velk::graph_view
