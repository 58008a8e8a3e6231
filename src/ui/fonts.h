#pragma once
// The console's text styles. The fonts are installed once at start-up in this
// fixed order, so a style is an index into the atlas and needs no global state.
#include <imgui.h>

namespace velk::ui {

enum class TextStyle { Body = 0, Small = 1, Monospace = 2, Heading = 3, Button = Body };

inline ImFont* font(TextStyle style) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    int index = static_cast<int>(style);
    return index < atlas->Fonts.Size ? atlas->Fonts[index] : ImGui::GetFont();
}

// Sizes: the toolkit defaults (9, 13, 18) times 1.5.
inline constexpr float kSmallSize = 13.5f;
inline constexpr float kBodySize = 19.5f;
inline constexpr float kMonospaceSize = 19.5f;
inline constexpr float kHeadingSize = 27.0f;

}  // namespace velk::ui
