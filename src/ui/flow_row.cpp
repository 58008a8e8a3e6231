#include "ui/flow_row.h"

#include <imgui_internal.h>

namespace velk::ui {

void FlowRow::item(const char* key, FunctionRef<void()> draw, bool separator) {
    // A unit's width is known only once it is drawn: the last frame's is
    // kept in the window's storage. A unit not yet measured counts as
    // fitting; the frame after its first corrects the line it stands on.
    const ImGuiID width_key = ImGui::GetID(key);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const float width = storage->GetFloat(width_key, 0.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    bool same_line = false;
    if (!first_) {
        const float lead = separator ? 1.0f + style.ItemSpacing.x : 0.0f;
        const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + lead + width;
        same_line = right <= ImGui::GetContentRegionMaxAbs().x;
    }
    first_ = false;
    if (same_line) {
        ImGui::SameLine();
        if (separator) {
            ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
            ImGui::SameLine();
        }
    }
    // No ID scope of its own: the controls keep the IDs they have outside a row.
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    storage->SetFloat(width_key, ImGui::GetItemRectSize().x);
}

}  // namespace velk::ui
