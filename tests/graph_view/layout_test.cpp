/*
 * Checks the layout pass that gives nodes their places from their sizes and links. It first works
 * out for each reached node its leaves, its breadth across the drawing, its depth and its offset,
 * then turns these into rectangles inside the painter's view. The fixture owns the graph and hands
 * out views that share its nodes, so results are read back from the graph after the layout call.
 * Sizes must be set before that call, and the heading height of 10 makes one step between depths
 * 30.
 */
#include "graph_view/layout.h"

#include "graph_fixture.h"

#include <gtest/gtest.h>

namespace velk::graph_view {
namespace {

using test::Graph;
using test::rect_at;

constexpr float kH = 10.0f;  // heading row height of the examples
const Rect kView{{0, 0}, {800, 600}};

struct Layout : ::testing::Test {
    Graph g;
    int repaints = 0;

    // The constructor selects a node by itself, and a layout keeps the selected node where it is
    // on screen. Clearing the selection gives the plain, centred placement that most expected
    // numbers rest on. Without a root the layout finds its own starting nodes in the map.
    GraphView view(std::optional<std::uint64_t> root = std::nullopt, Direction d = Direction::TopToBottom) {
        GraphView v(root ? g.nodes.at(*root) : nullptr, g.nodes);
        v.selection.reset();
        v.direction = d;
        v.painter = Painter{kView, nullptr};
        // Captures the fixture, so a view must not be used after its test has ended.
        v.request_repaint = [this] { ++repaints; };
        return v;
    }
};

TEST_F(Layout, SingleNodeWithoutSelectionLandsInsideTheView) {
    g.add(0, rect_at(0, 0, 100, 40));
    GraphView v = view(0);
    v.layout(kH);
    // Breadth is the node's size across the drawing plus 20 of spacing: 100 + 20.
    EXPECT_EQ(g[0].breadth, 120.0f);
    // Centred across the view (x 400); depth 0 at 3h, then moved up by its own height.
    EXPECT_EQ(g[0].rect, (Rect{{350, -30}, {450, 10}}));
    EXPECT_FALSE(v.relayout);
    EXPECT_EQ(repaints, 1);
}

// The painter supplies the view rectangle, so without it the call changes nothing and leaves the
// flag up; the layout is still owed.
TEST_F(Layout, WithoutAPainterNothingMoves) {
    g.add(0, rect_at(5, 5, 100, 40));
    GraphView v = view(0);
    v.painter.reset();
    v.layout(kH);
    EXPECT_EQ(g[0].rect, rect_at(5, 5, 100, 40));
    EXPECT_TRUE(v.relayout);
    EXPECT_EQ(repaints, 0);
}

TEST_F(Layout, EmptyGraphOnlyLowersTheFlag) {
    GraphView v = view();
    v.layout(kH);
    EXPECT_FALSE(v.relayout);
    EXPECT_EQ(repaints, 1);
    // The entry for depth 0, three heading rows, is written even when no node stands there.
    EXPECT_EQ(v.depth_table, (std::vector<float>{30.0f}));
}

// In this direction siblings are stacked vertically, so heights count instead of widths. The
// leaves take 30 + 20 = 50 and 50 + 20 = 70, and their sum of 120 outweighs the parent's own 40 +
// 20. The second leaf starts 50 after the first.
TEST_F(Layout, LeftToRightLeavesTakeTheirHeightsAcross) {
    g.add_sized(1, 60, 40);
    g.add_sized(2, 80, 30);
    g.add_sized(3, 80, 50);
    g.links({{1, 2}, {1, 3}});
    GraphView v = view(1, Direction::LeftToRight);
    v.layout(kH);
    EXPECT_EQ(g[2].breadth, 50.0f);
    EXPECT_EQ(g[3].breadth, 70.0f);
    EXPECT_EQ(g[1].breadth, 120.0f);
    EXPECT_EQ(g[1].leaves, 2u);
    EXPECT_EQ(g[2].offset, g[1].offset);
    EXPECT_EQ(g[3].offset, g[1].offset + 50.0f);
}

// A parent's breadth is the larger of its own and the sum of its children's, and spare room is
// split evenly on both sides of the children. A parent 300 wide takes 320; two leaves of 60 need
// 120, so the remaining 200 puts 100 before the first leaf, giving offsets 100 and 160.
TEST_F(Layout, AParentNeverGetsLessThanItsOwnBreadth) {
    struct Case {
        const char* what;
        Direction direction;
        Vec2 parent;  // width, height
        std::vector<Vec2> leaves;
        float breadth;
        std::vector<float> offsets;  // of the leaves, relative to the parent's
    };
    const std::vector<Case> cases = {
        {"wide parent over two narrow leaves", Direction::TopToBottom, {300, 40}, {{40, 20}, {40, 20}}, 320, {100, 160}},
        {"wide parent over one narrow leaf", Direction::TopToBottom, {300, 40}, {{40, 20}}, 320, {130}},
        {"tall parent over two leaves", Direction::LeftToRight, {60, 150}, {{80, 30}, {80, 50}}, 170, {25, 75}},
        {"narrow parent keeps the leaves' sum", Direction::TopToBottom, {50, 40}, {{40, 20}, {40, 20}}, 120, {0, 60}},
    };
    for (const Case& c : cases) {
        g = Graph{};
        g.add_sized(1, c.parent.x, c.parent.y);
        for (std::size_t i = 0; i < c.leaves.size(); ++i) {
            // The leaves have equal leaf counts, so they keep their id order, and the first and
            // last id are also the outermost rectangles used below.
            g.add_sized(10 + i, c.leaves[i].x, c.leaves[i].y);
            g.link(1, 10 + i);
        }
        GraphView v = view(1, c.direction);
        v.layout(kH);
        EXPECT_EQ(g[1].breadth, c.breadth) << c.what;
        for (std::size_t i = 0; i < c.leaves.size(); ++i)
            EXPECT_EQ(g[10 + i].offset - g[1].offset, c.offsets[i]) << c.what << " leaf " << i;
        // The parent's centre stays over the middle of its children.
        const float first = g[10].rect.min.x, last = g[10 + c.leaves.size() - 1].rect.max.x;
        if (c.direction == Direction::TopToBottom) {
            EXPECT_FLOAT_EQ(g[1].rect.centre().x, (first + last) * 0.5f) << c.what;
        }
    }
}

// Siblings are ordered by the number of leaves beneath them. Node 2 is a single leaf of breadth 60
// and takes offset 0, which puts node 1 with its three leaves at 60.
TEST_F(Layout, ChildrenGoFewestLeavesFirst) {
    g.add_sized(0, 50, 20);
    for (std::uint64_t id : {1, 2, 3, 4, 5}) g.add_sized(id, 40, 20);
    g.links({{0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}});
    GraphView v = view(0);
    v.layout(kH);
    EXPECT_EQ(g[1].leaves, 3u);
    EXPECT_EQ(g[2].offset, 0.0f);
    EXPECT_EQ(g[1].offset, 60.0f) << "three leaves go after one, although the id is lower";
    EXPECT_LT(g[2].rect.centre().x, g[1].rect.centre().x);
}

// A table entry is the centre line of its depth plus that depth's largest extent, and the next
// centre line follows 30 later. From 30, depth 1 is centred at 60 and its entry is 60 + 50 = 110;
// depth 2 is centred at 140 and its entry is 140 + 70 = 210. The root's height is left out of the
// extents, so depth 0 stays at 0.
TEST_F(Layout, DepthBandsStepThreeHeadingRowsPlusTheExtentsAbove) {
    g.add_sized(0, 40, 30);
    g.add_sized(1, 40, 50);
    g.add_sized(2, 40, 70);
    g.links({{0, 1}, {1, 2}});
    GraphView v = view(0);
    v.layout(kH);
    EXPECT_EQ(v.depth_extents, (std::map<std::uint64_t, float>{{0, 0.0f}, {1, 50.0f}, {2, 70.0f}}));
    EXPECT_EQ(v.depth_table, (std::vector<float>{30.0f, 110.0f, 210.0f}));
    EXPECT_EQ(g[1].rect.centre().y, 60.0f);        // 6h
    EXPECT_EQ(g[2].rect.centre().y, 140.0f);       // 9h + e1
    EXPECT_EQ(g[0].rect.centre().y, 30.0f - 30.0f);  // 3h, moved back by its own height
}

// Each root has breadth 120, so together they span 240 and run from x 280 to 520 around the view's
// centre. The rectangles are then 290 to 390 and 410 to 510, which leaves the 20 of spacing
// between them.
TEST_F(Layout, SeveralRootsStandSideBySideAndShareTheBands) {
    g.add_sized(1, 100, 20);
    g.add_sized(2, 100, 20);
    g.add_sized(3, 40, 80);  // deep band from the first root only
    g.link(1, 3);
    GraphView v = view();
    v.layout(kH);
    EXPECT_EQ(g[1].offset, 0.0f);
    EXPECT_EQ(g[2].offset, 120.0f);
    EXPECT_LE(g[1].rect.max.x + 20.0f, g[2].rect.min.x + 0.001f) << "roots do not overlap";
    EXPECT_EQ(v.depth_extents.at(1), 80.0f) << "the bands cover every root";
    // Both roots together are centred on the view.
    EXPECT_FLOAT_EQ((g[1].rect.min.x - 10.0f + g[2].rect.max.x + 10.0f) * 0.5f, 400.0f);
}

// No node here lacks a parent, so a starting node has to be picked. The walk must also ignore
// links to nodes already above it, or the depth would grow without end.
TEST_F(Layout, PureCycleIsLaidOutFromTheNodeWithMostChildren) {
    g.add_sized(1, 40, 20);
    g.add_sized(2, 40, 20);
    g.add_sized(3, 40, 20);
    g.links({{1, 2}, {2, 1}, {2, 3}, {3, 2}});
    GraphView v = view();
    v.layout(kH);
    // Node 2 has two children; the links back up to it are neither entered nor counted.
    EXPECT_EQ(g[2].depth, 0u);
    EXPECT_EQ(g[1].depth, 1u);
    EXPECT_EQ(g[3].depth, 1u);
    EXPECT_EQ(g[2].leaves, 2u);
    EXPECT_EQ(g[2].breadth, 120.0f);
}

// Node 3 is reached by 0, 1, 3 and by 0, 2, 4, 3. It adds its breadth of 60 to both branches, so
// the root counts two leaves and 120 although only one node is a leaf.
TEST_F(Layout, SharedChildIsCountedUnderBothParents) {
    g.add_sized(0, 40, 20);
    g.add_sized(1, 40, 20);
    g.add_sized(2, 40, 20);
    g.add_sized(3, 40, 20);
    g.add_sized(4, 40, 20);
    g.links({{0, 1}, {0, 2}, {2, 4}, {4, 3}, {1, 3}});
    GraphView v = view(0);
    v.layout(kH);
    EXPECT_EQ(g[0].leaves, 2u);
    EXPECT_EQ(g[0].breadth, 120.0f);
    // Placed under 1 (depth 2) and then under 4 (depth 3): the deeper stays.
    EXPECT_EQ(g[3].depth, 3u);
    EXPECT_EQ(g[3].offset, g[4].offset) << "the offset of the parent placed last";
}

// The whole drawing is shifted so that the selected node's centre stays at (120, 310), and the
// other nodes keep their places relative to it. Node 1 comes before node 2 with a breadth of 60,
// hence the -60.
TEST_F(Layout, SelectionKeepsItsScreenCentre) {
    g.add(0, rect_at(0, 0, 40, 20));
    g.add(1, rect_at(500, 500, 40, 20));
    g.add(2, rect_at(100, 300, 40, 20));
    g.links({{0, 1}, {0, 2}});
    GraphView v = view(0);
    v.selection = g.nodes.at(2);
    v.layout(kH);
    EXPECT_EQ(g[2].rect.centre(), (Vec2{120, 310}));
    EXPECT_FLOAT_EQ(g[1].rect.centre().x - g[2].rect.centre().x, -60.0f);
    EXPECT_EQ(g[1].rect.centre().y, g[2].rect.centre().y);
}

TEST_F(Layout, UnreachedNodesKeepTheirDepthAndOffset) {
    g.add_sized(0, 40, 20);
    g.add_sized(5, 40, 20);
    g.add_sized(6, 40, 20);
    g.links({{5, 6}, {6, 5}});  // a cycle no root reaches
    // These values stand for what an earlier pass left behind; this pass must neither reset them
    // nor skip placing the node.
    g[5].depth = 1;
    g[5].offset = 30.0f;
    GraphView v = view(0);
    v.layout(kH);
    EXPECT_EQ(g[5].depth, 1u);
    EXPECT_EQ(g[5].offset, 30.0f);
    // The terms are the view's centre, less half of the root's breadth of 60, plus the node's
    // offset, plus half of its own breadth.
    EXPECT_EQ(g[5].rect.centre().x, 400.0f - 30.0f + 30.0f + 0.0f);  // breadth 0: never measured by a pass
}

// The second call starts from rectangles the first one moved. Equal results show that only sizes
// and links feed the placement; anything taken from old positions would drift from call to call.
TEST_F(Layout, RepeatedLayoutGivesTheSamePlaces) {
    g.add_sized(0, 90, 30);
    for (std::uint64_t id = 1; id <= 6; ++id) g.add_sized(id, 30.0f + 10.0f * id, 20.0f + 5.0f * id);
    g.links({{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}, {5, 6}});
    for (Direction d : {Direction::TopToBottom, Direction::LeftToRight}) {
        GraphView v = view(0, d);
        v.layout(kH);
        std::vector<Rect> once;
        for (auto& [id, n] : g.nodes) once.push_back(n->rect);
        v.layout(kH);
        std::size_t i = 0;
        for (auto& [id, n] : g.nodes) EXPECT_EQ(n->rect, once[i++]) << "node " << id;
    }
}

// A walk that called itself once per level would need 200000 nested calls here. Layout, collecting
// and freeing are each run over the chain, since any of them could overflow the stack.
TEST_F(Layout, LongChainDoesNotExhaustTheStack) {
    constexpr std::uint64_t kLength = 200000;
    for (std::uint64_t id = 0; id < kLength; ++id) {
        g.add_sized(id, 40, 20);
        if (id > 0) g.link(id - 1, id);
    }
    GraphView v = view(0);
    v.layout(kH);
    EXPECT_EQ(g[kLength - 1].depth, kLength - 1);
    EXPECT_EQ(g[0].leaves, 1u);
    NodeMap collected;
    collect_graph_nodes(g[0], collected);
    // One less than the chain, because the node the walk starts from is added only when a link
    // leads back to it.
    EXPECT_EQ(collected.size(), kLength - 1);
    // This map shares ownership of the nodes, so it has to let go before the release below can
    // free anything.
    collected.clear();
    // Dropping the map leaves the chain held by its first node alone.
    std::weak_ptr<GraphNode> last = g.nodes.at(kLength - 1);
    std::shared_ptr<GraphNode> first = g.nodes.at(0);
    g.nodes.clear();
    v.nodes.clear();
    // Drops the last owner, so the whole chain is freed in this one call, each node releasing the
    // next.
    first.reset();
    EXPECT_TRUE(last.expired());
}

}  // namespace
}  // namespace velk::graph_view
