/*
 * Checks how a parent-child edge becomes one curve and a row of arrowheads, starting with the
 * helpers for control points, head counts and bounds and ending with the call that draws. That
 * call sends its shapes to a ShapeSink, so the tests pass it a Recorder, which supplies the clip
 * rectangle and keeps what arrives. The length of the edge sets the number of heads, and the clip
 * decides which of them are handed over. Expected places are worked by hand and compared with
 * small tolerances, except where two runs must agree exactly.
 */
#include "graph_view/edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace velk::graph_view {
namespace {

constexpr Stroke kStroke{1.0f, {180, 180, 180, 255}};

// The clip starts at 1e9 in each direction, which holds edges of ordinary length whole; a clipping
// test narrows it before drawing. Shapes are only appended, so a second edge needs a fresh
// Recorder for its counts to mean anything.
struct Recorder : ShapeSink {
    Rect clip{{-1e9f, -1e9f}, {1e9f, 1e9f}};
    std::vector<CubicBezierShape> curves;
    std::vector<ArrowheadShape> heads;
    Rect clip_rect() const override { return clip; }
    void add_curve(const CubicBezierShape& c) override { curves.push_back(c); }
    void add_arrowhead(const ArrowheadShape& a) override { heads.push_back(a); }
};

void expect_near(Vec2 a, Vec2 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
}

// Both control points lie half the straight distance away from their end point, along the axis
// that the side picks. For side 2 from (300, 400) to (0, 0) the distance is 500, so the first is
// 250 above the start at (300, 150) and the second 250 below the end at (0, 250). With equal end
// points the distance is 0 and the four points coincide.
TEST(Edges, ControlPointsBendAlongTheSide) {
    struct Case {
        std::uint8_t side;
        Vec2 start, end, c1, c2;
    };
    const std::vector<Case> cases = {
        {0, {100, 0}, {0, 0}, {50, 0}, {50, 0}},
        {2, {300, 400}, {0, 0}, {300, 150}, {0, 250}},
        {1, {100, 0}, {0, 0}, {150, 0}, {-50, 0}},  // the mirror of side 0
        {3, {0, 100}, {0, 0}, {0, 150}, {0, -50}},  // the mirror of side 2
        {2, {7, 7}, {7, 7}, {7, 7}, {7, 7}},
    };
    for (const Case& c : cases) {
        const CubicBezierShape s = edge_control_points(kStroke, c.side, c.start, c.end);
        // The end points are passed through without arithmetic, so they are compared exactly; the
        // computed control points get a tolerance.
        EXPECT_EQ(s.points[0], c.start);
        expect_near(s.points[1], c.c1, "c1");
        expect_near(s.points[2], c.c2, "c2");
        EXPECT_EQ(s.points[3], c.end);
        EXPECT_FALSE(s.closed);
        EXPECT_TRUE(s.fill.is_none());
        EXPECT_EQ(s.stroke, (PathStroke{1.0f, kStroke.colour}));
    }
}

// The count is the length rounded up to a power of two, divided by 300, and at least 1. A length
// of 512 gives 512 / 300 = 1, while 513 rounds up to 1024 and gives 3. The largest 64-bit length
// has no power of two above it that fits, so the maximum itself is divided.
TEST(Edges, ArrowheadCountFollowsThePowerOfTwoAboveTheDiagonal) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {0, 1}, {1, 1}, {512, 1}, {513, 3}, {1024, 3}, {1025, 6}, {2048, 6}, {2049, 13}, {4096, 13},
        {4097, 27}, {8193, 54}, {16385, 109}, {32769, 218}, {65536, 218}, {65537, 436},
        {~std::uint64_t{0}, ~std::uint64_t{0} / 300},
    };
    for (auto [k, n] : cases) EXPECT_EQ(arrowhead_count(k), n) << "k = " << k;
    // Converting a negative, NaN or infinite float straight to an unsigned integer is undefined in
    // C++, so these inputs need fixed answers: 0 for the first two and the largest value for
    // infinity.
    EXPECT_EQ(truncate_diagonal(-3.0f), 0u);
    EXPECT_EQ(truncate_diagonal(std::nanf("")), 0u);
    EXPECT_EQ(truncate_diagonal(512.9f), 512u);
    EXPECT_EQ(truncate_diagonal(INFINITY), ~std::uint64_t{0});
}

// A head is stored as base corner, tip, base corner. It is 8 long and 8 wide, and the middle of
// its base sits on the curve: at (50, 0) the corners are 4 to each side and the tip is at x 42,
// towards the end point. A curve of no length has no direction, so +x is used.
TEST(Edges, WorkedArrowheads) {
    struct Case {
        const char* what;
        std::uint8_t side;
        Vec2 start, end;
        std::vector<std::array<Vec2, 3>> heads;
    };
    const std::vector<Case> cases = {
        {"straight along x", 0, {100, 0}, {0, 0}, {{{{50, 4}, {42, 0}, {50, -4}}}}},
        {"straight up", 2, {0, 100}, {0, 0}, {{{{-4, 50}, {0, 42}, {4, 50}}}}},
        {"start equals end points along +x", 0, {5, 5}, {5, 5}, {{{{5, 1}, {13, 5}, {5, 9}}}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        edge_arrow_shapes(r, kStroke, c.side, c.start, c.end);
        ASSERT_EQ(r.curves.size(), 1u) << c.what;
        ASSERT_EQ(r.heads.size(), c.heads.size()) << c.what;
        for (std::size_t i = 0; i < c.heads.size(); ++i) {
            for (int p = 0; p < 3; ++p) expect_near(r.heads[i].points[p], c.heads[i][p], c.what);
            EXPECT_EQ(r.heads[i].fill, kStroke.colour);
        }
    }
}

// A length of 700 rounds up to 1024, which gives 3 heads at the curve parameters 1/4, 1/2 and 3/4.
// Equal steps of the parameter are not equal distances: with both control points at x 350, the
// parameter 1/4 falls on x 492.1875, not on 525.
TEST(Edges, LongEdgeGetsThreeArrowheadsPointingToTheParent) {
    Recorder r;
    edge_arrow_shapes(r, kStroke, 0, {700, 0}, {0, 0});
    ASSERT_EQ(r.heads.size(), 3u);
    const float xs[] = {492.1875f, 350.0f, 207.8125f};
    for (int i = 0; i < 3; ++i) {
        const ArrowheadShape& h = r.heads[i];
        const Vec2 base = (h.points[0] + h.points[2]) * 0.5f;
        EXPECT_NEAR(base.x, xs[i], 1e-2f);
        EXPECT_NEAR(h.points[1].x - base.x, -8.0f, 1e-3f) << "tip towards -x";
    }
}

TEST(Edges, TightBoundsIgnoreTheControlPoints) {
    const CubicBezierShape s = edge_control_points(kStroke, 2, {300, 400}, {0, 0});
    const Rect b = curve_bounds(s);
    EXPECT_NEAR(b.width(), 300.0f, 1e-3f);
    EXPECT_NEAR(b.height(), 400.0f, 1e-3f);
    Recorder r;
    edge_arrow_shapes(r, kStroke, 2, {300, 400}, {0, 0});
    ASSERT_EQ(r.heads.size(), 1u);
    expect_near((r.heads[0].points[0] + r.heads[0].points[2]) * 0.5f, {150, 200}, "middle");

    // A curve that bulges beyond its end points: side 0 with the parent to the right.
    const Rect bulge = curve_bounds(edge_control_points(kStroke, 0, {0, 0}, {100, 0}));
    // The control points are at x -50 and 150, but the curve turns back long before them: at
    // parameter 0.1 it is at -8 and at 0.9 at 108. Bounds taken from the end points alone would
    // cut these bulges off.
    EXPECT_LT(bulge.min.x, -1.0f);
    EXPECT_GT(bulge.max.x, 101.0f);
}

// A stroke counts as empty when either its width is 0 or its colour is fully unset. The number of
// shapes stays as for a visible stroke, while each head shrinks to the point it would have marked.
TEST(Edges, EmptyStrokeStillAddsInvisibleShapes) {
    for (Stroke s : {Stroke{0.0f, {255, 255, 255, 255}}, Stroke{2.0f, {}}}) {
        Recorder r;
        edge_arrow_shapes(r, s, 0, {100, 0}, {0, 0});
        ASSERT_EQ(r.curves.size(), 1u);
        EXPECT_EQ(r.curves[0].stroke, PathStroke{});
        ASSERT_EQ(r.heads.size(), 1u);
        for (const Vec2& p : r.heads[0].points) expect_near(p, {50, 0}, "collapsed to its point");
        EXPECT_TRUE(r.heads[0].fill.is_none());
    }
}

TEST(Edges, NothingOutsideTheClipIsAdded) {
    Recorder r;
    r.clip = {{0, -50}, {300, 50}};
    // 4097 points long: 27 arrowheads along it, of which only those over x 0..300 are drawn.
    edge_arrow_shapes(r, kStroke, 0, {4097, 0}, {0, 0});
    ASSERT_EQ(r.curves.size(), 1u);
    ASSERT_FALSE(r.heads.empty());
    EXPECT_LT(r.heads.size(), 27u);
    // The limit is the clip's right edge at 300 plus the 8 that a head can reach, since a head
    // based just outside may still have its tip inside.
    for (const auto& h : r.heads) EXPECT_LE((h.points[0].x + h.points[2].x) * 0.5f, 308.0f);

    // The edge runs along y 0, wholly above this clip, so the curve is dropped as well as the
    // heads.
    Recorder away;
    away.clip = {{0, 500}, {300, 600}};
    edge_arrow_shapes(away, kStroke, 0, {4097, 0}, {0, 0});
    EXPECT_TRUE(away.curves.empty());
    EXPECT_TRUE(away.heads.empty());

    // The difference of these x values overflows a float to infinity, and the count taken from
    // that length would be astronomical. The cap keeps the loop and the output finite.
    Recorder absurd;
    edge_arrow_shapes(absurd, kStroke, 0, {3e38f, 0}, {-3e38f, 0});
    EXPECT_LE(absurd.heads.size(), kMaxArrowheads) << "bounded on any coordinates";
}


// The heads of a long edge seen through a small view are exactly those of the
// whole edge whose point lies in the view (widened by a head's reach), in the
// same order, whichever way the edge bends through it.
TEST(Edges, ClippedHeadsAreTheWholeEdgesHeadsInView) {
    struct Case {
        std::uint8_t side;
        Vec2 start, end;
        Rect clip;
    };
    const Case cases[] = {
        {2, {-300000, 900}, {640, 0}, {{0, 0}, {1280, 800}}},         // a star leaf far off, its hub in view
        {2, {640, 0}, {900000, 50000}, {{0, -300000}, {40000, 0}}},   // the other way, its far bend in view
        {0, {-40000, -40000}, {40000, 40000}, {{-500, -300}, {500, 300}}},  // crossing the middle
        {3, {12000, 7000}, {-9000, 100}, {{2000, -20000}, {2600, 20000}}},  // a slice of the middle only
        {1, {0, 0}, {1e7f, 3}, {{5e6f, -20}, {5.001e6f, 20}}},         // far from the origin
    };
    for (const Case& c : cases) {
        Recorder all;  // the whole plane: every head of the edge
        edge_arrow_shapes(all, kStroke, c.side, c.start, c.end);
        Recorder clipped;
        clipped.clip = c.clip;
        edge_arrow_shapes(clipped, kStroke, c.side, c.start, c.end);
        // Widened by 8, the length of a head, and tested against the middle of the base, which is
        // the head's point on the curve.
        const Rect near{{c.clip.min.x - 8, c.clip.min.y - 8}, {c.clip.max.x + 8, c.clip.max.y + 8}};
        std::vector<Vec2> expected;
        for (const auto& h : all.heads)
            if (near.contains(h.points[0] + (h.points[2] - h.points[0]) * 0.5f)) expected.push_back(h.points[1]);
        std::vector<Vec2> got;
        for (const auto& h : clipped.heads) got.push_back(h.points[1]);
        // Without a head in view the comparison below would pass on two empty lists.
        ASSERT_FALSE(expected.empty()) << c.start.x;
        // Tips are compared without tolerance, so skipping to the visible part must arrive at the
        // same float values as walking the whole edge.
        EXPECT_EQ(got, expected) << c.start.x;
    }
}

}  // namespace
}  // namespace velk::graph_view
