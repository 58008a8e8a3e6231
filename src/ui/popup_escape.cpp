#include "ui/popup_escape.h"

#include "ui/keyboard_nav.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace velk::ui {

void close_popup_on_escape() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size == 0 || g.ActiveId != 0) return;
    if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return;
    if (g.OpenPopupStack.Size < popups_at_frame_start()) return;
    const ImGuiWindow* top = g.OpenPopupStack.back().Window;
    if (top && (top->Flags & ImGuiWindowFlags_Modal)) return;
    // Focus goes back to the window under it, so the next click acts there.
    ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
}

}  // namespace velk::ui
