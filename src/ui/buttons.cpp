#include "ui/buttons.h"

#include "ui/scope.h"

namespace velk::ui {

bool toggle_button(const char* label, bool selected) {
    if (!selected) return ImGui::Button(label);
    const ImVec4 active = ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive);
    StyleColor normal{ImGuiCol_Button, active};
    StyleColor hovered{ImGuiCol_ButtonHovered, active};
    return ImGui::Button(label);
}

}  // namespace velk::ui
