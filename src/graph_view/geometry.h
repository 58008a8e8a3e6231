#pragma once
// Plain geometry and colour values of the graph view, in the toolkit's screen
// points (y grows downwards). No toolkit types here, so that layout, edges and
// export can run without a window.
#include <cmath>
#include <cstdint>

namespace velk::graph_view {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
    friend constexpr bool operator==(Vec2, Vec2) = default;
};

inline float length(Vec2 v) { return std::hypot(v.x, v.y); }

struct Rect {
    Vec2 min;
    Vec2 max;

    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return {width(), height()}; }
    constexpr Vec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    constexpr Rect translated(Vec2 d) const { return {min + d, max + d}; }
    // Overlap with a positive area or a shared edge; a NaN coordinate never intersects.
    constexpr bool intersects(const Rect& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
    }
    constexpr bool contains(Vec2 p) const { return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The toolkit's colour form for this widget: four bytes with premultiplied
// alpha. All four zero means "no colour".
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr bool is_none() const { return r == 0 && g == 0 && b == 0 && a == 0; }
    friend constexpr bool operator==(Rgba, Rgba) = default;
};

// A plain stroke: width in points and colour.
struct Stroke {
    float width = 0.0f;
    Rgba colour;
    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// Eighty per cent `fill` and twenty per cent `colour`, byte by byte, rounded
// half up in single precision. Used for node windows and their SVG rectangles.
Rgba mix_node_fill(Rgba fill, Rgba colour);

// Each premultiplied byte, alpha included, times `factor`, rounded half up.
Rgba scale_bytes(Rgba colour, float factor);

// The colour multiplied by `factor` in linear light (r, g, b through the sRGB
// curve, alpha linear), as the list marker is dimmed.
Rgba scale_linear(Rgba colour, float factor);

// Conversions to and from straight alpha, the form ImGui's colours take.
Rgba premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
Rgba unpremultiply(Rgba colour);

}  // namespace velk::graph_view
