#pragma once
// Captures the text that drawing code renders, through ImGui's own log (every
// label, button caption and field text goes through it). Call inside a frame,
// within a window. Items on one line are joined by a blank, lines by "\n".
#include "support/gui_harness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velk::test {

std::string capture_text(const std::function<void()>& draw);

// The characters that the windows active in the last frame whose names start
// with `prefix` drew, read back from their glyph quads, without blanks, each
// window's text on a line of its own. For text the log cannot hold: the
// toolkit ends its log at the end of every window that is not a child (a
// graph's node windows, pop-ups). Call after the frame.
std::string drawn_glyphs(std::string_view prefix);

// Where `text` (without blanks) was drawn in the last frame by the windows
// whose names start with `prefix`: the top left of its first glyph, the
// first place it was drawn; none when no such window drew it.
std::optional<ImVec2> drawn_text_at(std::string_view prefix, std::string_view text);

// The box around the glyphs of that first place `text` was drawn: a text
// the clip rectangle cut still reaches past it, one out of view is not drawn.
std::optional<ImRect> drawn_text_box(std::string_view prefix, std::string_view text);

// Whether `text` was drawn whole inside `view` (a window's or a table's
// inner clip rectangle): drawn, and no glyph of it past the view's edges.
inline bool drawn_whole_inside(std::string_view prefix, std::string_view text, const ImRect& view) {
    const std::optional<ImRect> box = drawn_text_box(prefix, text);
    return box && box->Min.y >= view.Min.y - 0.5f && box->Max.y <= view.Max.y + 0.5f;
}

// The box around the glyphs the windows named `prefix`... drew inside
// `area` in the last frame (a glyph counts by its top left corner); none
// when they drew none there.
std::optional<ImRect> drawn_glyphs_box(std::string_view prefix, const ImRect& area);

// Rests the pointer on the start of `text` where the windows named `prefix`...
// drew it, and tells whether a tooltip then shows all of it: its glyphs, blanks
// aside. False when the text was not drawn there at all.
bool shows_whole_on_hover(GuiHarness& gui, const std::function<void()>& draw, std::string_view prefix,
                          std::string_view text);

}  // namespace velk::test
