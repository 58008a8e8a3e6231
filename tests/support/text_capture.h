#pragma once
// Captures the text that drawing code renders, through ImGui's own log (every
// label, button caption and field text goes through it). Call inside a frame,
// within a window. Items on one line are joined by a blank, lines by "\n".
#include <functional>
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

}  // namespace velk::test
