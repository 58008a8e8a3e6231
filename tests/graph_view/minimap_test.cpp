/*
 * Checks the minimap's arithmetic on plain rectangles, with no window drawn. minimap_measure joins
 * the view and the node rectangles into bounds, then derives the scale and whether a map is shown.
 * minimap_pan goes from map to graph, dividing by that scale, while minimap_point goes from graph
 * to map, multiplying by it.
 */
#include "graph_view/minimap.h"

#include "graph_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velk::graph_view {
namespace {

using test::rect_at;

// The raw pointers in list stay valid only while owned, or a copy of it, holds the nodes.
struct Nodes {
    std::vector<std::shared_ptr<GraphNode>> owned;
    std::vector<GraphNode*> list;
};

Nodes nodes_at(std::initializer_list<Rect> rects) {
    Nodes out;
    std::uint64_t id = 0;
    for (const Rect& r : rects) {
        out.owned.push_back(make_graph_node(id++, nullptr));
        out.owned.back()->rect = r;
        out.list.push_back(out.owned.back().get());
    }
    return out;
}

const Rect kView{{0, 0}, {800, 600}};

TEST(Minimap, ShownOnlyWhileSomethingSticksOut) {
    struct Case {
        const char* what;
        Nodes nodes;
        bool show;
    };
    // Touching the edge is still inside: 690 + 110 = 800 shows nothing, 701 + 100 = 801 does.
    const std::vector<Case> cases = {
        {"empty graph", {}, false},
        {"everything inside", nodes_at({rect_at(10, 10, 100, 40), rect_at(690, 550, 110, 50)}), false},
        {"one point outside", nodes_at({rect_at(10, 10, 100, 40), rect_at(701, 550, 100, 50)}), true},
        {"a NaN node coordinate gives way to the view", nodes_at({Rect{{std::nanf(""), 0}, {10, 10}}}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(minimap_measure(kView, c.nodes.list).show, c.show) << c.what;
}

TEST(Minimap, ScaleIsAQuarterOfTheTighterFit) {
    const auto nodes = nodes_at({rect_at(-800, 100, 100, 40)});
    const MinimapMeasure m = minimap_measure(kView, nodes.list);
    // The bounds are 1600 x 600, so the fits are 800 / 1600 = 0.5 and 600 / 600 = 1; a quarter of
    // 0.5 is 0.125.
    EXPECT_EQ(m.bounds, (Rect{{-800, 0}, {800, 600}}));
    EXPECT_FLOAT_EQ(m.scale, 0.125f);
    EXPECT_FLOAT_EQ(m.bounds.width() * m.scale, 200.0f);
    EXPECT_FLOAT_EQ(m.bounds.height() * m.scale, 75.0f);
    EXPECT_TRUE(m.show);

    const MinimapMeasure flat = minimap_measure(Rect{{0, 0}, {800, 0}}, nodes.list);
    EXPECT_EQ(flat.scale, 0.0f);
    EXPECT_FALSE(flat.show) << "a view without height has no map";
}

TEST(Minimap, PanningMovesAgainstTheDragOrToThePressedPoint) {
    struct Case {
        const char* what;
        Vec2 drag;
        std::optional<Vec2> pointer;
        bool has_nodes;
        Vec2 moved;
    };
    const Vec2 centre{50, 40};
    // A press moves by (centre - pointer) / scale: (50 - 70) / 0.1 = -200 and (40 - 30) / 0.1 =
    // 100. In the first case drag and pointer offset would each give -100, and they are not added.
    const std::vector<Case> cases = {
        {"drag right at scale 0.1", {10, 0}, Vec2{60, 40}, true, {-100, 0}},
        {"press on the outline's centre", {0, 0}, centre, true, {0, 0}},
        {"press elsewhere", {0, 0}, Vec2{70, 30}, true, {-200, 100}},
        {"no pointer, no drag", {0, 0}, std::nullopt, true, {0, 0}},
        {"press on an empty graph", {0, 0}, Vec2{70, 30}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        const Vec2 d = minimap_pan(c.drag, c.pointer, centre, 0.1f, c.has_nodes);
        EXPECT_NEAR(d.x, c.moved.x, 1e-3f) << c.what;
        EXPECT_NEAR(d.y, c.moved.y, 1e-3f) << c.what;
    }
    // y is 5 + (100 - 0) x 0.125 = 17.5.
    EXPECT_EQ(minimap_point({-800, 100}, {5, 5}, Rect{{-800, 0}, {800, 600}}, 0.125f), (Vec2{5, 17.5f}));
}

}  // namespace
}  // namespace velk::graph_view
