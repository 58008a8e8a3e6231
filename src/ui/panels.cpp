#include "ui/panels.h"

#include "ui/scope.h"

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
    const bool vertical_line = edge == Edge::Left || edge == Edge::Right;
    ImRect bb;
    switch (edge) {
        case Edge::Left: bb = ImRect(r.Max.x - kGrip, r.Min.y, r.Max.x, r.Max.y); break;
        case Edge::Right: bb = ImRect(r.Min.x, r.Min.y, r.Min.x + kGrip, r.Max.y); break;
        case Edge::Bottom: bb = ImRect(r.Min.x, r.Min.y, r.Max.x, r.Min.y + kGrip); break;
        case Edge::Top: bb = ImRect(r.Min.x, r.Max.y - kGrip, r.Max.x, r.Max.y); break;
    }
    // The handle sits on the window's outer edge, which the content clip rect
    // leaves out; widen the clip so that it can be hovered there.
    ImGui::PushClipRect(r.Min, r.Max, false);
    const ImGuiID gid = window->GetID(id);
    ImGui::ItemAdd(bb, gid, nullptr, ImGuiItemFlags_NoNav);
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, gid, &hovered, &held, ImGuiButtonFlags_FlattenChildren);
    if (hovered || held) ImGui::SetMouseCursor(vertical_line ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    // The edge follows the pointer from where the drag began: summing each
    // frame's delta would drift from the pointer once the size is clamped,
    // and a single bad delta would throw the edge away for good.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID start_key = ImHashStr("start", 0, gid), dragging_key = ImHashStr("dragging", 0, gid);
    if (held && !storage->GetBool(dragging_key)) storage->SetFloat(start_key, panel.size);
    storage->SetBool(dragging_key, held);
    const ImGuiIO& io = ImGui::GetIO();
    if (held && ImGui::IsMousePosValid(&io.MousePos) && ImGui::IsMousePosValid(&io.MouseClickedPos[0])) {
        const ImVec2 d{io.MousePos.x - io.MouseClickedPos[0].x, io.MousePos.y - io.MouseClickedPos[0].y};
        const float start = storage->GetFloat(start_key, panel.size);
        switch (edge) {
            case Edge::Left: panel.size = start + d.x; break;
            case Edge::Right: panel.size = start - d.x; break;
            case Edge::Bottom: panel.size = start - d.y; break;
            case Edge::Top: panel.size = start + d.y; break;
        }
    }
    panel.size = std::clamp(panel.size, panel.min, std::max(panel.min, limit));
    const ImU32 colour = ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive
                                                 : hovered ? ImGuiCol_SeparatorHovered : ImGuiCol_Separator);
    ImDrawList* dl = window->DrawList;
    switch (edge) {
        case Edge::Left: dl->AddLine({r.Max.x - 1, r.Min.y}, {r.Max.x - 1, r.Max.y}, colour); break;
        case Edge::Right: dl->AddLine({r.Min.x, r.Min.y}, {r.Min.x, r.Max.y}, colour); break;
        case Edge::Bottom: dl->AddLine({r.Min.x, r.Min.y}, {r.Max.x, r.Min.y}, colour); break;
        case Edge::Top: dl->AddLine({r.Min.x, r.Max.y - 1}, {r.Max.x, r.Max.y - 1}, colour); break;
    }
    ImGui::PopClipRect();
}

void split_panel(const char* id, Edge edge, PanelSize& panel, FunctionRef<void()> side, FunctionRef<void()> rest,
                 float rest_min) {
    Id scope{id};
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool horizontal = edge == Edge::Left || edge == Edge::Right;
    const float along = horizontal ? avail.x : avail.y - style.ItemSpacing.y;
    const float limit = std::max(panel.min, along - rest_min);
    panel.size = std::clamp(panel.size, panel.min, limit);
    const float rest_size = std::max(0.0f, along - panel.size);

    // Each part is its own child window; the handle belongs to the side
    // child, so it sits on that child's inner edge.
    const auto side_part = [&](ImVec2 size) {
        Child child{"side", size, false};
        side();
        panel_resize_handle("##resize", edge, panel, limit);
    };
    const auto rest_part = [&](ImVec2 size) {
        Child child{"rest", size, false};
        rest();
    };
    switch (edge) {
        case Edge::Left:
            side_part({panel.size, avail.y});
            ImGui::SameLine(0.0f, 0.0f);
            rest_part({rest_size, avail.y});
            break;
        case Edge::Right:
            rest_part({rest_size, avail.y});
            ImGui::SameLine(0.0f, 0.0f);
            side_part({panel.size, avail.y});
            break;
        case Edge::Top:
            side_part({avail.x, panel.size});
            rest_part({avail.x, rest_size});
            break;
        case Edge::Bottom:
            rest_part({avail.x, rest_size});
            side_part({avail.x, panel.size});
            break;
    }
}

}  // namespace velk::ui
