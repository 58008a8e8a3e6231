#include "agent/status_view.h"

#include "agent/agent_status.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>

#include <cmath>

namespace velk::agent {

namespace {

void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

// "<name> -> <detail>" without building a string: server text goes through
// "%.*s", never as a format.
void hover_arrow(std::string_view name, std::string_view detail) {
    if (!ImGui::IsItemHovered()) return;
    ui::Tooltip tip;
    ImGui::Text("%.*s -> %.*s", static_cast<int>(name.size()), name.data(), static_cast<int>(detail.size()),
                detail.data());
}

}  // namespace

void agent_version_row(std::string_view version, const info_rows::Language& lang) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "agent_version"));
    ImGui::SameLine();
    text(version);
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
                text(status.name);
            }
            return;
        case State::Failed:
            ImGui::SameLine();
            ImGui::TextUnformatted(info_rows::icon("err"));
            hover_arrow(status.name, status.detail());
            return;
        case State::HttpFailed:
            ImGui::SameLine();
            ImGui::TextUnformatted(info_rows::icon("err"));
            if (ImGui::IsItemHovered()) {
                ui::Tooltip tip;
                text(status.name);
                text(status.detail());
                if (status.body) text(*status.body);
            }
            return;
    }
}

}  // namespace velk::agent
