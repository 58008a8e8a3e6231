#include "ui/buttons.h"

#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui_internal.h>

namespace velk::ui {

bool toggle_button(const char* label, bool selected) {
    if (!selected) return ImGui::Button(label);
    const ImVec4 active = ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive);
    StyleColor normal{ImGuiCol_Button, active};
    StyleColor hovered{ImGuiCol_ButtonHovered, active};
    return ImGui::Button(label);
}

namespace {

struct FilterFill {
    ImU32 normal, hovered, held;
};

// Under white text in the dark style, under black text in the light one;
// each shade keeps that text at a contrast of 4.5:1 or more.
const FilterFill& filter_fill() {
    static const FilterFill dark{IM_COL32(180, 80, 0, 255), IM_COL32(194, 86, 0, 255), IM_COL32(160, 70, 0, 255)};
    static const FilterFill light{IM_COL32(250, 160, 40, 255), IM_COL32(255, 176, 70, 255),
                                  IM_COL32(238, 146, 24, 255)};
    return dark_background() ? dark : light;
}

}  // namespace

ImU32 filter_set_colour() { return filter_fill().normal; }

bool filter_button(const char* label, bool set) {
    if (!set) return ImGui::Button(label);
    const FilterFill& fill = filter_fill();
    StyleColor normal{ImGuiCol_Button, fill.normal};
    StyleColor hovered{ImGuiCol_ButtonHovered, fill.hovered};
    StyleColor held{ImGuiCol_ButtonActive, fill.held};
    return ImGui::Button(label);
}

bool fitting_button(const char* label) {
    const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
    const float natural = text.x + 2.0f * ImGui::GetStyle().FramePadding.x;
    // Measured against a whole line, not the rest of this one: a row that
    // wraps (ui::FlowRow) moves it to a line of its own before it shrinks.
    const float line = ImGui::GetWindowContentRegionMax().x - ImGui::GetWindowContentRegionMin().x;
    if (natural <= line || line < 1.0f) return ImGui::Button(label);
    const bool clicked = ImGui::Button(label, ImVec2(line, 0.0f));
    if (ImGui::IsItemHovered()) {
        Tooltip tip;
        ImGui::TextUnformatted(label, ImGui::FindRenderedTextEnd(label));
    }
    return clicked;
}

void place_popup_at_last_item(const char* popup_key) {
    const ImGuiID popup_id = ImGui::GetID(popup_key);
    if (!ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None)) return;
    char name[20];
    ImFormatString(name, IM_ARRAYSIZE(name), "##Popup_%08x", popup_id);
    ImGuiWindow* popup = ImGui::FindWindowByName(name);
    // In the frame it opens its size is not known yet: the toolkit keeps a
    // popup it places itself hidden for that frame and measures it, and
    // from the next frame on it is placed here with the size it needs.
    if (popup == nullptr || !popup->WasActive) return;
    const ImRect anchor(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const ImVec2 size = ImGui::CalcWindowNextAutoFitSize(popup);
    // The toolkit's combo order: below, above, below toward the left, above
    // toward the left; where none fits, moved inside the room. Asked afresh
    // every frame, so a popup that grows keeps inside too.
    popup->AutoPosLastDirection = ImGuiDir_Down;
    const ImRect room = ImGui::GetPopupAllowedExtentRect(popup);
    ImGui::SetNextWindowPos(ImGui::FindBestWindowPosForPopupEx(anchor.GetBL(), size, &popup->AutoPosLastDirection, room,
                                                               anchor, ImGuiPopupPositionPolicy_ComboBox),
                            ImGuiCond_Always);
}

PopupButton::PopupButton(const char* label, const char* popup_key, ImGuiWindowFlags popup_flags) {
    const ImGuiID popup_id = ImGui::GetID(popup_key);
    const bool open_before = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
    clicked_ = ImGui::Button(label);
    // A press outside an open popup closes it at the end of the press frame,
    // so by the release (the click) it looks closed and would open again.
    // Remember, in the toolkit's memory under the button, whether it was
    // open when the press began; a click then only opens a closed popup.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID button_id = ImGui::GetItemID();
    if (ImGui::IsItemActivated()) storage->SetBool(button_id, open_before);
    if (clicked_ && !storage->GetBool(button_id, false)) ImGui::OpenPopup(popup_id);
    place_popup_at_last_item(popup_key);
    open_ = ImGui::BeginPopup(popup_key, popup_flags);
}

PopupButton::~PopupButton() {
    if (open_) ImGui::EndPopup();
}

}  // namespace velk::ui
