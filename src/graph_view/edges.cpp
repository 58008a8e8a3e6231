#include "graph_view/edges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace velk::graph_view {
namespace {

constexpr float kHalfPi = 1.5707964f;

void include(Rect& r, Vec2 p) {
    r.min.x = std::min(r.min.x, p.x);
    r.min.y = std::min(r.min.y, p.y);
    r.max.x = std::max(r.max.x, p.x);
    r.max.y = std::max(r.max.y, p.y);
}

// Parameters in (0, 1) where the derivative of one coordinate is zero.
int axis_extrema(double p0, double p1, double p2, double p3, double out[2]) {
    const double a = 3.0 * (-p0 + 3.0 * p1 - 3.0 * p2 + p3);
    const double b = 6.0 * (p0 - 2.0 * p1 + p2);
    const double c = 3.0 * (p1 - p0);
    int n = 0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0) out[n++] = t;
    };
    const double scale = std::max({std::abs(a), std::abs(b), std::abs(c)});
    if (scale == 0.0 || !std::isfinite(scale)) return 0;
    if (std::abs(a) <= 1e-12 * scale) {
        if (b != 0.0) keep(-c / b);
        return n;
    }
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return 0;
    const double root = std::sqrt(disc);
    keep((-b + root) / (2.0 * a));
    keep((-b - root) / (2.0 * a));
    return n;
}

}  // namespace

PathStroke path_stroke(Stroke s) {
    if (!(s.width > 0.0f) || s.colour.is_none()) return {};
    return {s.width, s.colour};
}

Vec2 side_direction(std::uint8_t side) {
    switch (side) {
        case 0: return {1.0f, 0.0f};
        case 1: return {-1.0f, 0.0f};
        case 2: return {0.0f, 1.0f};
        case 3: return {0.0f, -1.0f};
        default: return {0.0f, 0.0f};
    }
}

CubicBezierShape edge_control_points(Stroke stroke, std::uint8_t side, Vec2 start, Vec2 end) {
    const float half = std::hypot(end.x - start.x, end.y - start.y) * 0.5f;
    const Vec2 dir = side_direction(side);
    CubicBezierShape curve;
    curve.points = {start, start - dir * half, end + dir * half, end};
    curve.stroke = path_stroke(stroke);
    return curve;
}

Vec2 bezier_point(const CubicBezierShape& c, float t) {
    const float u = 1.0f - t;
    const float w0 = u * u * u;
    const float w1 = 3.0f * t * u * u;
    const float w2 = 3.0f * t * t * u;
    const float w3 = t * t * t;
    const auto& p = c.points;
    return {w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x,
            w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y};
}

Rect control_hull(const std::array<Vec2, 4>& points) {
    Rect r{points[0], points[0]};
    for (const Vec2& p : points) include(r, p);
    return r;
}

std::pair<std::array<Vec2, 4>, std::array<Vec2, 4>> split_cubic(const std::array<Vec2, 4>& p) {
    const Vec2 a = (p[0] + p[1]) * 0.5f, b = (p[1] + p[2]) * 0.5f, c = (p[2] + p[3]) * 0.5f;
    const Vec2 ab = (a + b) * 0.5f, bc = (b + c) * 0.5f;
    const Vec2 mid = (ab + bc) * 0.5f;
    return {{p[0], a, ab, mid}, {mid, bc, c, p[3]}};
}

Rect curve_bounds(const CubicBezierShape& c) {
    const auto& p = c.points;
    Rect r{p[0], p[0]};
    include(r, p[3]);
    double ts[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto coord = [axis](Vec2 v) { return static_cast<double>(axis == 0 ? v.x : v.y); };
        const int n = axis_extrema(coord(p[0]), coord(p[1]), coord(p[2]), coord(p[3]), ts);
        for (int i = 0; i < n; ++i) include(r, bezier_point(c, static_cast<float>(ts[i])));
    }
    return r;
}

std::uint64_t truncate_diagonal(float diagonal) {
    if (!(diagonal > 0.0f)) return 0;
    if (diagonal >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(diagonal);
}

std::uint64_t arrowhead_count(std::uint64_t k) {
    // p - 1 for p the smallest power of two not below k; 2^64 - 1 when p would overflow.
    const std::uint64_t p_minus_one =
        k <= 1 ? 0 : (k > (std::uint64_t{1} << 63) ? std::numeric_limits<std::uint64_t>::max() : std::bit_ceil(k) - 1);
    return std::max<std::uint64_t>(1, p_minus_one / 300);
}

ArrowheadShape arrowhead_at(const CubicBezierShape& curve, float t) {
    const Vec2 p = bezier_point(curve, t);
    const Vec2 q = bezier_point(curve, std::min(t + 0.05f, 1.0f));
    const float a = std::atan2(q.y - p.y, q.x - p.x);
    const float w = curve.stroke.width;
    ArrowheadShape head;
    head.points = {p + Vec2{std::cos(a - kHalfPi), std::sin(a - kHalfPi)} * (4.0f * w),
                   p + Vec2{std::cos(a), std::sin(a)} * (8.0f * w),
                   p + Vec2{std::cos(a + kHalfPi), std::sin(a + kHalfPi)} * (4.0f * w)};
    head.fill = curve.stroke.colour;
    head.stroke = curve.stroke;
    return head;
}

void edge_arrow_shapes(ShapeSink& painter, Stroke stroke, std::uint8_t side, Vec2 start, Vec2 end) {
    const CubicBezierShape curve = edge_control_points(stroke, side, start, end);
    const Rect clip = painter.clip_rect();
    // The curve lies inside the hull of its points: a hull outside the clip
    // rectangle draws nothing, so the tessellation is skipped.
    const Rect hull = control_hull(curve.points);
    const float reach = 8.0f * curve.stroke.width;
    const Rect near{{clip.min.x - reach, clip.min.y - reach}, {clip.max.x + reach, clip.max.y + reach}};
    if (!hull.intersects(near)) return;
    painter.add_curve(curve);

    const Rect bounds = curve_bounds(curve);
    const std::uint64_t n =
        std::min(arrowhead_count(truncate_diagonal(std::hypot(bounds.width(), bounds.height()))), kMaxArrowheads);
    // A long edge of which only a sliver crosses the view would otherwise
    // sample thousands of points off screen every frame: the places along it
    // are narrowed to the pieces of the curve whose hull can reach the view,
    // and every place kept is still tested exactly as before, so the heads
    // added are the same.
    const float magnitude = std::max({std::abs(hull.min.x), std::abs(hull.min.y), std::abs(hull.max.x),
                                      std::abs(hull.max.y)});
    const float slack = 1.0f + magnitude * 1e-4f;  // rounding of the split points against direct evaluation
    const Rect cull{{near.min.x - slack, near.min.y - slack}, {near.max.x + slack, near.max.y + slack}};
    const std::uint64_t parts = n + 1;
    const float fparts = static_cast<float>(parts);
    auto add_range = [&](std::uint64_t lo, std::uint64_t hi) {  // places lo..hi-1
        for (std::uint64_t i = std::max<std::uint64_t>(lo, 1); i < hi && i <= n; ++i) {
            const float t = static_cast<float>(i) / fparts;
            if (!near.contains(bezier_point(curve, t))) continue;
            painter.add_arrowhead(arrowhead_at(curve, t));
        }
    };
    // Piece k of 2^depth covers the places i with floor(i * 2^depth / parts) == k,
    // so each place belongs to exactly one piece and the pieces, walked first
    // half first, keep the places in ascending order.
    auto first_place = [parts](std::uint64_t k, int depth) {
        const std::uint64_t num = k * parts;
        return (num + (std::uint64_t{1} << depth) - 1) >> depth;
    };
    constexpr int kMaxDepth = 20;
    auto visit = [&](auto&& self, const std::array<Vec2, 4>& p, std::uint64_t k, int depth) -> void {
        const std::uint64_t lo = first_place(k, depth);
        const std::uint64_t hi = first_place(k + 1, depth);
        if (lo >= hi) return;
        const Rect piece = control_hull(p);
        if (!piece.intersects(cull)) return;
        const bool inside = cull.min.x <= piece.min.x && piece.max.x <= cull.max.x && cull.min.y <= piece.min.y &&
                            piece.max.y <= cull.max.y;
        if (inside || hi - lo <= 16 || depth >= kMaxDepth) {
            add_range(lo, hi);
            return;
        }
        const auto [first, second] = split_cubic(p);
        self(self, first, k * 2, depth + 1);
        self(self, second, k * 2 + 1, depth + 1);
    };
    visit(visit, curve.points, 0, 0);
}

}  // namespace velk::graph_view
