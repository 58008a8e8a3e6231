#pragma once
// A page's own scroll area, inside the page frame's main area, with the
// frame's own settings: it scrolls both ways and shows a bar in each
// direction whenever its content overflows it. A child window without the
// horizontal bar still scrolls sideways (Shift with the wheel), yet shows
// nothing of it: a row of fields that cannot narrow would then end at the
// edge as if cut. Every area of a page is one of these. GUI thread only.
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::node_panel {

// Flattened for the keyboard: the arrows go on from one area of the page to
// the next (the tabs above to the fields below) as if the page were one.
inline constexpr ImGuiWindowFlags kScrollBoth = ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NavFlattened;

class [[nodiscard]] ScrollArea {
public:
    explicit ScrollArea(const char* id, ImVec2 size = {0, 0}, bool border = false)
        : child_(id, size, border, kScrollBoth) {}
    explicit ScrollArea(ImGuiID id, ImVec2 size = {0, 0}, bool border = false)
        : child_(id, size, border, kScrollBoth) {}
    explicit operator bool() const { return static_cast<bool>(child_); }
    ScrollArea(const ScrollArea&) = delete;
    ScrollArea& operator=(const ScrollArea&) = delete;

private:
    ui::Child child_;
};

}  // namespace velk::tree::node_panel
