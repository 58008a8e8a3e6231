#include "ui/panels.h"

#include <imgui_internal.h>

#include <algorithm>

namespace velk::ui {

PanelWindow::PanelWindow(const char* id, ImVec2 pos, ImVec2 size, ImGuiWindowFlags extra) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // A panel may be a single body line high (the message log opens so).
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    visible_ = ImGui::Begin(id, nullptr, flags | extra);
    ImGui::PopStyleVar(3);
}

PanelWindow::~PanelWindow() { ImGui::End(); }

void panel_resize_handle(const char* id, Edge edge, PanelSize& panel, float limit) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect r = window->Rect();
    constexpr float kGrip = 6.0f;
    ImRect bb = edge == Edge::Left ? ImRect(r.Max.x - kGrip, r.Min.y, r.Max.x, r.Max.y)
                                   : ImRect(r.Min.x, r.Min.y, r.Max.x, r.Min.y + kGrip);
    // The handle sits on the window's outer edge, which the content clip rect
    // leaves out; widen the clip so that it can be hovered there.
    ImGui::PushClipRect(r.Min, r.Max, false);
    const ImGuiID gid = window->GetID(id);
    ImGui::ItemAdd(bb, gid, nullptr, ImGuiItemFlags_NoNav);
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, gid, &hovered, &held, ImGuiButtonFlags_FlattenChildren);
    if (hovered || held)
        ImGui::SetMouseCursor(edge == Edge::Left ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (held) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        panel.size += edge == Edge::Left ? d.x : -d.y;
    }
    panel.size = std::clamp(panel.size, panel.min, std::max(panel.min, limit));
    const ImU32 colour = ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive
                                                 : hovered ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator);
    ImDrawList* dl = window->DrawList;
    if (edge == Edge::Left)
        dl->AddLine({r.Max.x - 1, r.Min.y}, {r.Max.x - 1, r.Max.y}, colour);
    else
        dl->AddLine({r.Min.x, r.Min.y}, {r.Max.x, r.Min.y}, colour);
    ImGui::PopClipRect();
}

}  // namespace velk::ui
