/*
 * Mixes, dims and converts colours one byte channel at a time in single precision. Results return
 * to bytes through byte_of, which clamps and then truncates, so callers add 0.5 first to round
 * half up. Only scale_linear passes r, g and b through the sRGB curve; the other operations work
 * on the stored bytes directly.
 */
#include "graph_view/geometry.h"

#include <algorithm>

namespace velk::graph_view {
namespace {

std::uint8_t byte_of(float v) {
    // clamp first: NaN gives 0, as the cast of an out-of-range float is undefined
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

float linear_from_gamma(std::uint8_t c) {
    const float s = static_cast<float>(c) / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t gamma_from_linear(float l) {
    if (!(l > 0.0f)) return 0;
    if (l >= 1.0f) return 255;
    const float s = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
    return byte_of(s * 255.0f + 0.5f);
}

}  // namespace

// For example, fill 100 and colour 50 give 80 + 10 + 0.5, truncated to 90.
Rgba mix_node_fill(Rgba fill, Rgba colour) {
    auto mix = [](std::uint8_t f, std::uint8_t c) {
        return byte_of(0.8f * static_cast<float>(f) + 0.2f * static_cast<float>(c) + 0.5f);
    };
    return {mix(fill.r, colour.r), mix(fill.g, colour.g), mix(fill.b, colour.b), mix(fill.a, colour.a)};
}

Rgba scale_bytes(Rgba colour, float factor) {
    auto s = [factor](std::uint8_t c) { return byte_of(static_cast<float>(c) * factor + 0.5f); };
    return {s(colour.r), s(colour.g), s(colour.b), s(colour.a)};
}

// White at factor 0.5 becomes 188 in r, g and b but 128 in alpha, so a channel can end up above
// its alpha.
Rgba scale_linear(Rgba colour, float factor) {
    const float a = static_cast<float>(colour.a) / 255.0f * factor;
    return {gamma_from_linear(linear_from_gamma(colour.r) * factor),
            gamma_from_linear(linear_from_gamma(colour.g) * factor),
            gamma_from_linear(linear_from_gamma(colour.b) * factor), byte_of(a * 255.0f + 0.5f)};
}

Rgba premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return {r, g, b, a};
    const float f = static_cast<float>(a) / 255.0f;
    auto p = [f](std::uint8_t c) { return byte_of(static_cast<float>(c) * f + 0.5f); };
    return {p(r), p(g), p(b), a};
}

// Alpha 0 returns early because the factor would divide by zero. Rounding loses detail: 200
// premultiplied at alpha 128 is 100, which comes back as 199.
Rgba unpremultiply(Rgba c) {
    if (c.a == 0 || c.a == 255) return c;
    const float f = 255.0f / static_cast<float>(c.a);
    auto u = [f](std::uint8_t v) { return byte_of(static_cast<float>(v) * f + 0.5f); };
    return {u(c.r), u(c.g), u(c.b), c.a};
}

}  // namespace velk::graph_view
