#pragma once
// Edge geometry: one open cubic curve from the child's centre to the parent's
// centre, bent along the layout axis, with arrowheads along it pointing to the
// parent. Pure geometry; the painter is whatever draws the shapes.
#include "graph_view/geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace velk::graph_view {

// A stroke ready for paths: width 0 and transparent when the plain stroke
// would draw nothing.
struct PathStroke {
    float width = 0.0f;
    Rgba colour;
    friend constexpr bool operator==(const PathStroke&, const PathStroke&) = default;
};

PathStroke path_stroke(Stroke stroke);

struct CubicBezierShape {
    std::array<Vec2, 4> points{};  // start, c1, c2, end
    bool closed = false;
    Rgba fill{};
    PathStroke stroke;
};

// A closed, filled triangle: base corner, tip, base corner.
struct ArrowheadShape {
    std::array<Vec2, 3> points{};
    Rgba fill{};
    PathStroke stroke;
};

// Receives the shapes of an edge, clipped to `clip_rect`.
class ShapeSink {
public:
    virtual ~ShapeSink() = default;
    virtual Rect clip_rect() const = 0;
    virtual void add_curve(const CubicBezierShape& curve) = 0;
    // Arrowheads of one edge, called in ascending curve parameter right after
    // the edge's curve: together they stand for the edge's group of shapes.
    virtual void add_arrowhead(const ArrowheadShape& arrowhead) = 0;
};

Vec2 side_direction(std::uint8_t side);

// The curve of an edge; `side` is the view's direction as a side code.
CubicBezierShape edge_control_points(Stroke stroke, std::uint8_t side, Vec2 start, Vec2 end);

// The point of the curve at parameter t.
Vec2 bezier_point(const CubicBezierShape& curve, float t);

// The rectangle around the four points, which encloses the curve.
Rect control_hull(const std::array<Vec2, 4>& points);

// The two halves of a cubic curve, split at t = 1/2.
std::pair<std::array<Vec2, 4>, std::array<Vec2, 4>> split_cubic(const std::array<Vec2, 4>& points);

// The tight bounding rectangle of the curve itself (not of its control points).
Rect curve_bounds(const CubicBezierShape& curve);

// Arrowheads for a truncated bounding diagonal k: one up to 512, then
// (2^m - 1) div 300 for 2^(m-1) < k <= 2^m.
std::uint64_t arrowhead_count(std::uint64_t k);

// The bounding diagonal truncated to an integer (negative and NaN give 0,
// values beyond the range saturate).
std::uint64_t truncate_diagonal(float diagonal);

// Beyond this many arrowheads an edge is longer than any screen; the count is
// capped so that a frame stays bounded even on absurd coordinates.
inline constexpr std::uint64_t kMaxArrowheads = 4096;

ArrowheadShape arrowhead_at(const CubicBezierShape& curve, float t);

// Adds the curve and then its arrowheads to `painter`. Arrowheads whose point
// lies outside the painter's clip rectangle are left out (their number and
// places along the curve are those of the whole curve); a curve that cannot
// touch the clip rectangle is left out with them.
void edge_arrow_shapes(ShapeSink& painter, Stroke stroke, std::uint8_t side, Vec2 start, Vec2 end);

}  // namespace velk::graph_view
