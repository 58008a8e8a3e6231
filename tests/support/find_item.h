#pragma once
// Clicking a widget by its ID string ("###clear_filters") wherever the layout
// puts it: the test names the item, not the child window or pixel position it
// lands in, so a panel redrawn through other containers keeps its tests.
#include "support/gui_harness.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::test {

// Activates the item of each of `labels` (the forms its ID may take, such as
// "###key" or "Caption##key") in each window's own ID scope in turn, newest
// windows first, until `done` holds. False when no window's item did it.
inline bool activate_anywhere(GuiHarness& gui, std::initializer_list<std::string_view> labels,
                              const std::function<void()>& draw, const std::function<bool()>& done) {
    gui.frame(draw);
    std::vector<ImGuiID> seeds;
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->Active || w->WasActive) seeds.push_back(w->ID);
    for (auto it = seeds.rbegin(); it != seeds.rend(); ++it)
        for (std::string_view label : labels) {
            gui.activate(ImHashStr(label.data(), label.size(), *it), draw);
            if (done()) return true;
        }
    return false;
}

inline bool activate_anywhere(GuiHarness& gui, std::string_view label, const std::function<void()>& draw,
                              const std::function<bool()>& done) {
    return activate_anywhere(gui, {label}, draw, done);
}

}  // namespace velk::test
