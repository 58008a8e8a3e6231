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

namespace {

constexpr float kGrip = 6.0f;

// The drag of one edge over `bb` in the current window; `line` is where the
// separator is drawn. The edge follows the pointer from where the drag
// began: summing each frame's delta would drift from the pointer once the
// size is clamped, and a single bad delta would throw the edge away for good.
bool edge_grip(ImGuiID gid, const ImRect& bb, Edge edge, PanelSize& panel, float limit, ImVec2 line_a, ImVec2 line_b,
               ImGuiButtonFlags flags) {
    const bool vertical_line = edge == Edge::Left || edge == Edge::Right;
    ImGui::ItemAdd(bb, gid, nullptr, ImGuiItemFlags_NoNav);
    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, gid, &hovered, &held, flags);
    if (hovered || held) ImGui::SetMouseCursor(vertical_line ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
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
    ImGui::GetWindowDrawList()->AddLine(line_a, line_b, colour);
    return held;
}

}  // namespace

void panel_resize_handle(const char* id, Edge edge, PanelSize& panel, float limit) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect r = window->Rect();
    ImRect bb;
    ImVec2 a, b;
    switch (edge) {
        case Edge::Left:
            bb = ImRect(r.Max.x - kGrip, r.Min.y, r.Max.x, r.Max.y);
            a = {r.Max.x - 1, r.Min.y}, b = {r.Max.x - 1, r.Max.y};
            break;
        case Edge::Right:
            bb = ImRect(r.Min.x, r.Min.y, r.Min.x + kGrip, r.Max.y);
            a = {r.Min.x, r.Min.y}, b = {r.Min.x, r.Max.y};
            break;
        case Edge::Bottom:
            bb = ImRect(r.Min.x, r.Min.y, r.Max.x, r.Min.y + kGrip);
            a = {r.Min.x, r.Min.y}, b = {r.Max.x, r.Min.y};
            break;
        case Edge::Top:
            bb = ImRect(r.Min.x, r.Max.y - kGrip, r.Max.x, r.Max.y);
            a = {r.Min.x, r.Max.y - 1}, b = {r.Max.x, r.Max.y - 1};
            break;
    }
    // The handle sits on the window's outer edge, which the content clip rect
    // leaves out; widen the clip so that it can be hovered there. The
    // panel's margin keeps its contents off that strip.
    ImGui::PushClipRect(r.Min, r.Max, false);
    edge_grip(window->GetID(id), bb, edge, panel, limit, a, b, ImGuiButtonFlags_FlattenChildren);
    ImGui::PopClipRect();
}

void panel_edge_handle(const char* id, Edge edge, PanelSize& panel, ImVec2 origin, float length, float limit) {
    // Points the grip reaches to each side of the edge. The neighbour's
    // content starts a window padding past the edge and is clipped at half
    // of it, so the grip covers only its margin.
    constexpr float kReach = 5.0f;
    panel.size = std::clamp(panel.size, panel.min, std::max(panel.min, limit));
    const bool vertical_line = edge == Edge::Left || edge == Edge::Right;
    const float at = edge == Edge::Left     ? origin.x + panel.size
                     : edge == Edge::Bottom ? origin.y - panel.size
                     : edge == Edge::Right  ? origin.x - panel.size
                                            : origin.y + panel.size;
    const ImVec2 pos = vertical_line ? ImVec2(at - kReach, origin.y) : ImVec2(origin.x, at - kReach);
    const ImVec2 size = vertical_line ? ImVec2(2.0f * kReach, length) : ImVec2(length, 2.0f * kReach);
    // Out of Ctrl+Tab's list of windows: the grip holds nothing for the keys.
    PanelWindow grip(id, pos, size, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect r = window->Rect();
    // The line where the panel's own edge was: its last pixel row or column.
    const float line = edge == Edge::Left || edge == Edge::Top ? at - 1.0f : at;
    const ImVec2 a = vertical_line ? ImVec2(line, r.Min.y) : ImVec2(r.Min.x, line);
    const ImVec2 b = vertical_line ? ImVec2(line, r.Max.y) : ImVec2(r.Max.x, line);
    ImGui::PushClipRect(r.Min, r.Max, false);
    edge_grip(window->GetID("##grip"), r, edge, panel, limit, a, b, ImGuiButtonFlags_None);
    ImGui::PopClipRect();
}

bool split_panel(const char* id, Edge edge, PanelSize& panel, FunctionRef<void()> side, FunctionRef<void()> rest,
                 float rest_min) {
    Id scope{id};
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const bool horizontal = edge == Edge::Left || edge == Edge::Right;
    // The divider is a strip of the enclosing window between the two parts,
    // not a part's own edge: a scrolling child (or a part's scroll bar) over
    // that edge would take the pointer from it.
    const float along = std::max(0.0f, (horizontal ? avail.x : avail.y) - kGrip);
    const float limit = std::max(panel.min, along - rest_min);
    panel.size = std::clamp(panel.size, panel.min, limit);
    const float side_size = std::min(panel.size, along);
    const float rest_size = std::max(0.0f, along - side_size);

    const auto place = [&](float offset, float length, auto&& part) {
        const ImVec2 at = horizontal ? ImVec2(origin.x + offset, origin.y) : ImVec2(origin.x, origin.y + offset);
        const ImVec2 size = horizontal ? ImVec2(length, avail.y) : ImVec2(avail.x, length);
        ImGui::SetCursorScreenPos(at);
        part(size);
    };
    const auto side_part = [&](ImVec2 size) {
        Child child{"side", size, false};
        side();
    };
    const auto rest_part = [&](ImVec2 size) {
        Child child{"rest", size, false};
        rest();
    };
    bool held = false;
    const auto divider = [&](ImVec2 size) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const ImRect bb(at, ImVec2(at.x + size.x, at.y + size.y));
        const ImVec2 mid = bb.GetCenter();
        const ImVec2 a = horizontal ? ImVec2(IM_FLOOR(mid.x), bb.Min.y) : ImVec2(bb.Min.x, IM_FLOOR(mid.y));
        const ImVec2 b = horizontal ? ImVec2(IM_FLOOR(mid.x), bb.Max.y) : ImVec2(bb.Max.x, IM_FLOOR(mid.y));
        held = edge_grip(ImGui::GetID("##resize"), bb, edge, panel, limit, a, b, ImGuiButtonFlags_None);
    };
    // ImGui gives a child asked for no height (a part with no room, the
    // list alone in its split) at least 4 pixels, past the split's end: the
    // window would then count the split taller than its room, show a scroll
    // bar, narrow the split and lose the bar again in the next frame. The
    // split's extent is the room it was given, whatever its parts reach.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 reach_before = window->DC.CursorMaxPos;
    const ImVec2 ideal_before = window->DC.IdealMaxPos;
    const bool side_first = edge == Edge::Left || edge == Edge::Top;
    if (side_first) {
        place(0.0f, side_size, side_part);
        place(side_size, kGrip, divider);
        place(side_size + kGrip, rest_size, rest_part);
    } else {
        place(0.0f, rest_size, rest_part);
        place(rest_size, kGrip, divider);
        place(rest_size + kGrip, side_size, side_part);
    }
    // The cursor ends below the whole split, which fills the space it was given.
    window->DC.CursorMaxPos = reach_before;
    window->DC.IdealMaxPos = ideal_before;
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(avail);
    return held;
}

bool split_panel(bool side_open, const char* id, Edge edge, PanelSize& panel, FunctionRef<void()> side,
                 FunctionRef<void()> rest, float rest_min) {
    if (side_open) return split_panel(id, edge, panel, side, rest, rest_min);
    // The name and the ID scope `split_panel` gives its rest.
    Id scope{id};
    Child child{"rest", ImGui::GetContentRegionAvail(), false};
    rest();
    return false;
}

bool split_panel(const char* id, Edge edge, PanelShare& panel, FunctionRef<void()> side, FunctionRef<void()> rest,
                 float rest_min) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float space = edge == Edge::Left || edge == Edge::Right ? avail.x : avail.y;
    const float size = std::max(0.0f, space * panel.share);
    PanelSize sized{size, std::min(panel.min, size)};
    const bool held = split_panel(id, edge, sized, side, rest, rest_min);
    if (held && space > 0.0f) panel.share = sized.size / space;
    return held;
}

}  // namespace velk::ui
