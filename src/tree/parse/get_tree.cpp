#include "tree/parse/get_tree.h"

#include "info_rows/language.h"
#include "tree/parse/load.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::parse {

namespace {

void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

}  // namespace

bool get_tree(Tree& tree) {
    const TreeLoad load = take_tree_reply(tree);
    using State = TreeLoad::State;
    switch (load.state) {
        case State::Idle: break;
        case State::Pending:
            ui::spinner();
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
