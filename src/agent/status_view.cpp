#include "agent/status_view.h"

#include "agent/agent_status.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>

#include <cmath>

namespace velk::agent {

namespace {

}  // namespace

void agent_version_row(std::string_view version, const info_rows::Language& lang) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "agent_version"));
    ImGui::SameLine();
    ui::text(version);
}

void show_agent_status(Agent& agent, const std::string& host, const info_rows::Language& lang) {
    const StatusIndicator status = poll_agent_status(agent, host);
    ImGui::TextUnformatted(info_rows::icon("asterisk"));
    if (ImGui::IsItemHovered()) {
        ui::Tooltip tip;
        agent_version_row(status.output, lang);
    }
    using State = StatusIndicator::State;
    switch (status.state) {
        case State::Idle: return;
        case State::Pending:
            ImGui::SameLine();
            ui::spinner();
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(status.name);
            }
            return;
        case State::Failed:
            ImGui::SameLine();
            ImGui::TextUnformatted(info_rows::icon("err"));
            ui::hover_arrow(status.name, status.detail());
            return;
        case State::HttpFailed:
            ImGui::SameLine();
            ImGui::TextUnformatted(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                ui::text(status.name);
                ui::text(status.detail());
                if (status.body) ui::text(*status.body);
            }
            return;
    }
}

}  // namespace velk::agent
