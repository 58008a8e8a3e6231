#pragma once
// What an eye tells apart on screen: a drawn colour as it shows over the
// window background, the distance between two such colours, and the contrast
// of a text over its fill. For tests of colours that must stand out.
#include "app/style.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velk::test {

struct Seen {
    float r = 0, g = 0, b = 0;  // 0..255
};

// `colour` drawn over the opaque `under`, as the screen shows it.
inline Seen seen(ImU32 colour, ImU32 under) {
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    const ImVec4 u = ImGui::ColorConvertU32ToFloat4(under);
    const auto mix = [&](float a, float b) { return 255.0f * (a * c.w + b * (1.0f - c.w)); };
    return {mix(c.x, u.x), mix(c.y, u.y), mix(c.z, u.z)};
}

// The largest difference of one channel: two colours apart by a quarter of
// the range in one channel or more are told apart at a glance; the pale
// and paler blues of a selected and a plain button (16, 8 and 1 apart) are not.
inline constexpr float kSeenApart = 64.0f;
inline float apart(Seen a, Seen b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The contrast ratio of two colours (1 to 21) from their relative luminance;
// 4.5 is what a line of body text needs to be read with ease.
inline constexpr double kLegible = 4.5;
inline double contrast(Seen a, Seen b) {
    const auto luminance = [](Seen s) {
        const auto lin = [](float v) {
            const double c = v / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(s.r) + 0.7152 * lin(s.g) + 0.0722 * lin(s.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The console's two styles by name, for a table of cases over both.
inline std::vector<std::pair<const char*, ImGuiStyle>> both_styles() {
    const ui::Visuals v = app::make_visuals();
    return {{"dark", v.dark}, {"light", v.light}};
}

}  // namespace velk::test
