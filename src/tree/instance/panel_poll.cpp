// The instance's marks in a header row: its own or its host's.
#include "tree/instance/instance.h"
#include "net/client.h"
#include "ui/request_mark.h"

#include <imgui.h>

namespace velk::tree::instance {

namespace {

void mark(const LoadState& state) {
    switch (state.kind) {
        case LoadState::None: return;
        case LoadState::Pending: ImGui::SameLine(); ui::request_mark(ui::RequestMark::Pending, state.name, {}); return;
        case LoadState::Held: ImGui::SameLine(); ui::request_mark(ui::RequestMark::Held, state.name, {}); return;
        case LoadState::Failed:
            ImGui::SameLine();
            ui::request_mark(ui::RequestMark::Failed, state.name, state.detail);
            return;
        case LoadState::HttpFailed:
            ImGui::SameLine();
            ui::request_mark(ui::RequestMark::HttpFailed, state.name, state.detail, state.body);
            return;
    }
}

}  // namespace

void Instance::poll_panel() {
    // Edit mode ended (revert, refresh, a confirmed update): the unsent
    // settings go with it.
    if (!header_.info.is_editing()) instance_info.revert();
    apply_custom_info();
    if (info_error) {
        ImGui::SameLine();
        ui::request_mark(ui::RequestMark::Failed, "InstanceInfo", *info_error);
    }
    // The requests the lists send go out once all of them are applied.
    const net::Burst burst;
    for (const Load load : {Load::Dbs, Load::Roles, Load::Space}) mark(poll_load(load, StatusForm::Text));
}

}  // namespace velk::tree::instance
