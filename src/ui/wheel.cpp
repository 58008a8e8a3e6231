/*
 * Runs after ImGui has assigned the wheel and before the windows are drawn, while the requested
 * scroll still sits unclamped in ScrollTarget. The entry point picks the axes; for each one the
 * wheeled window is found again as NewFrame found it, and its overshoot is carried outwards
 * through the parents.
 */
#include "ui/wheel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velk::ui {
namespace {

bool takes_wheel(const ImGuiWindow& window) {
    return (window.Flags & (ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMouseInputs)) == 0;
}

// The window ImGui's NewFrame gave the wheel to on `axis`: the locked or
// hovered window, or the nearest child-window ancestor that can scroll.
ImGuiWindow* wheeled_window(int axis) {
    const ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.WheelingWindow != nullptr ? g.WheelingWindow : g.HoveredWindow;
    if (window == nullptr || window->Collapsed) return nullptr;
    while ((window->Flags & ImGuiWindowFlags_ChildWindow) != 0 &&
           (window->ScrollMax[axis] == 0.0f ||
            ((window->Flags & ImGuiWindowFlags_NoScrollWithMouse) != 0 &&
             (window->Flags & ImGuiWindowFlags_NoMouseInputs) == 0)))
        window = window->ParentWindow;
    return takes_wheel(*window) ? window : nullptr;
}

void set_scroll(ImGuiWindow* window, int axis, float value) {
    if (axis == 0)
        ImGui::SetScrollX(window, value);
    else
        ImGui::SetScrollY(window, value);
}

// FLT_MAX in ScrollTarget means no scroll is requested. With ScrollMax 100 and a target of 130,
// rest is 30; a parent at 50 of 60 takes 10 and the next one out is offered 20. Scrolling back
// past 0 gives a negative rest and works the same way.
void pass_on(int axis) {
    ImGuiWindow* window = wheeled_window(axis);
    if (window == nullptr || window->ScrollTarget[axis] == FLT_MAX) return;
    const float wanted = window->ScrollTarget[axis];
    float rest = wanted - std::clamp(wanted, 0.0f, window->ScrollMax[axis]);
    // Only what lies past the end moves the areas around it.
    while (std::fabs(rest) >= 0.5f && (window->Flags & ImGuiWindowFlags_ChildWindow) != 0) {
        window = window->ParentWindow;
        if (window == nullptr) return;
        if (!takes_wheel(*window) || window->ScrollMax[axis] <= 0.0f) continue;
        // A scroll already requested this frame is the starting point, so it is added to and not
        // overwritten.
        const float from = window->ScrollTarget[axis] != FLT_MAX ? window->ScrollTarget[axis] : window->Scroll[axis];
        const float to = std::clamp(from + rest, 0.0f, window->ScrollMax[axis]);
        if (to != from) set_scroll(window, axis, to);
        rest -= to - from;
    }
}

}  // namespace

void pass_wheel_past_area_ends() {
    const ImGuiIO& io = ImGui::GetIO();
    // ImGui does not scroll windows with Ctrl held, so there is no overshoot to hand on.
    if (io.KeyCtrl) return;
    const bool vertical = io.MouseWheel != 0.0f && !io.KeyShift;
    const bool sideways = io.MouseWheelH != 0.0f || (io.MouseWheel != 0.0f && io.KeyShift);
    if (vertical) pass_on(1);
    if (sideways) pass_on(0);
}

}  // namespace velk::ui
