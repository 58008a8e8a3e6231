#include "tree/parse/get_tree.h"

#include "info_rows/language.h"
#include "tree/parse/load.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::parse {

namespace {

void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

// ImGui 1.86 has no spinner widget: a rotating arc the height of a text line.
void spinner() {
    const float size = ImGui::GetTextLineHeight();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy({size, size});
    const float radius = size * 0.4f;
    const ImVec2 centre{pos.x + size * 0.5f, pos.y + size * 0.5f};
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathArcTo(centre, radius, start, start + 4.5f, 16);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, size * 0.12f);
}

}  // namespace

bool get_tree(Tree& tree) {
    const TreeLoad load = take_tree_reply(tree);
    using State = TreeLoad::State;
    switch (load.state) {
        case State::Idle: break;
        case State::Pending:
            spinner();
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                text(load.name);
            }
            break;
        case State::Failed:
        case State::DecodeFailed:
            ImGui::TextUnformatted(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                // Server text goes through "%.*s", never as a format.
                ImGui::Text("%.*s -> %.*s", static_cast<int>(load.name.size()), load.name.data(),
                            static_cast<int>(load.detail.size()), load.detail.data());
            }
            break;
        case State::HttpFailed:
            ImGui::TextUnformatted(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                text(load.name);
                text(load.detail);
                if (load.body) text(*load.body);
            }
            break;
    }
    return load.rows;
}

}  // namespace velk::tree::parse
