#include "ui/whole_text.h"

#include "ui/shown_text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace velk::ui {

bool cut_by_clip(float left, float width) {
    const ImRect& clip = ImGui::GetCurrentWindow()->ClipRect;
    // Half a point of slack: text positions and clip edges are rounded
    // separately, and a text that ends on the edge reads whole.
    return left < clip.Min.x - 0.5f || left + width > clip.Max.x + 0.5f;
}

void begin_tooltip() {
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImRect outer(viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y));
    outer.Expand(ImVec2(-style.DisplaySafeAreaPadding.x, -style.DisplaySafeAreaPadding.y));
    const ImVec2 most(std::max(outer.GetWidth(), 1.0f), std::max(outer.GetHeight(), 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), most);
    // The size this frame gives the tooltip is what its content took in the
    // last one (an auto-sized window is measured a frame behind); a tooltip
    // that was not shown then is hidden in this frame while it is measured.
    char name[20];
    ImFormatString(name, sizeof name, "##Tooltip_%02d", g.TooltipOverrideCount);
    if (ImGuiWindow* last = ImGui::FindWindowByName(name); last != nullptr && last->WasActive) {
        const ImVec2 reach(std::max(last->DC.CursorMaxPos.x, last->DC.IdealMaxPos.x),
                           std::max(last->DC.CursorMaxPos.y, last->DC.IdealMaxPos.y));
        const ImVec2 size(std::min(most.x, IM_FLOOR(reach.x - last->DC.CursorStartPos.x) + 2.0f * style.WindowPadding.x),
                          std::min(most.y, IM_FLOOR(reach.y - last->DC.CursorStartPos.y) + 2.0f * style.WindowPadding.y));
        // ImGui's own choice of side, around the same stretch of the pointer,
        // but kept inside the display when no side has room.
        const ImVec2 at = g.IO.MousePos;
        const float scale = style.MouseCursorScale;
        const ImRect avoid(at.x - 16.0f, at.y - 8.0f, at.x + 24.0f * scale, at.y + 24.0f * scale);
        const ImVec2 pos = ImGui::FindBestWindowPosForPopupEx(at, size, &last->AutoPosLastDirection, outer, avoid,
                                                              ImGuiPopupPositionPolicy_Default);
        ImGui::SetNextWindowPos(pos);
    }
    ImGui::BeginTooltip();
}

void whole_text_on_hover(std::string_view text, bool cut) {
    // No AllowWhenOverlapped: in this ImGui it lets an item under a floating
    // window count as hovered. A text drawn over its row's selectable is in
    // the same window and counts as it is.
    if (!cut || !ImGui::IsItemHovered()) return;
    begin_tooltip();
    shown_text(text);
    ImGui::EndTooltip();
}

void text_whole_on_hover(std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float left = window->DC.CursorPos.x;
    shown_text(text);
    whole_text_on_hover(text, cut_by_clip(left, ImGui::GetItemRectSize().x));
}

bool begin_combo(const char* label, const char* preview, ImGuiComboFlags flags) {
    // BeginCombo draws the preview between the frame padding and the arrow
    // button, clipped without an ellipsis; the same room, taken before the
    // call consumes the next item's width.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float arrow = (flags & ImGuiComboFlags_NoArrowButton) ? 0.0f : ImGui::GetFrameHeight();
    const float face = (flags & ImGuiComboFlags_NoPreview) ? arrow : ImGui::CalcItemWidth();
    const float room = std::max(0.0f, face - arrow) - style.FramePadding.x;
    // The face is drawn whole by the toolkit: a long choice only as far as
    // any face shows it, its length looked at no further than that.
    std::string_view whole;
    if (preview != nullptr) whole = std::string_view(preview, strnlen(preview, kShownLineBytes + 1));
    const ShownLabel shown(whole);
    // A cut face is its own string, so its data ends in a zero.
    const bool open = ImGui::BeginCombo(label, shown.is_cut() ? shown.view().data() : preview, flags);
    // An open combo's last item is inside its list; the list shows every
    // entry anyway.
    if (!open && preview != nullptr && (flags & ImGuiComboFlags_NoPreview) == 0) {
        const float width = ImGui::CalcTextSize(shown.view().data(), shown.view().data() + shown.view().size(), true).x;
        whole_text_on_hover(whole, shown.is_cut() || width > room + 0.5f);
    }
    return open;
}

float combo_width_for(std::string_view face) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ShownLabel shown(face);
    return ImGui::CalcTextSize(shown.view().data(), shown.view().data() + shown.view().size(), true).x +
           2.0f * style.FramePadding.x +
           ImGui::GetFrameHeight();
}

}  // namespace velk::ui
