#include "tree/parse/get_tree.h"

#include "info_rows/language.h"
#include "tree/parse/load.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::parse {

namespace {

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
                ui::text(load.name);
            }
            break;
        case State::Failed:
        case State::DecodeFailed:
            ImGui::TextUnformatted(info_rows::icon("err"));
            ui::hover_arrow(load.name, load.detail);
            break;
        case State::HttpFailed:
            ImGui::TextUnformatted(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(load.name);
                ui::text(load.detail);
                if (load.body) ui::text(*load.body);
            }
            break;
    }
    return load.rows;
}

}  // namespace velk::tree::parse
