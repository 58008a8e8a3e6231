#pragma once
// Captures the text that drawing code renders, through ImGui's own log (every
// label, button caption and field text goes through it). Call inside a frame,
// within a window. Items on one line are joined by a blank, lines by "\n".
#include <functional>
#include <string>

namespace velk::test {

std::string capture_text(const std::function<void()>& draw);

}  // namespace velk::test
