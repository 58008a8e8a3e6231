#include "agent/status_view.h"

#include "agent/agent_status.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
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
    if (status.state == State::Idle) return;
    const ui::RequestMark mark = status.state == State::Pending  ? ui::RequestMark::Pending
                                 : status.state == State::Failed ? ui::RequestMark::Failed
                                                                 : ui::RequestMark::HttpFailed;
    ImGui::SameLine();
    const std::optional<std::string_view> body = status.body ? std::optional<std::string_view>(*status.body) : std::nullopt;
    ui::request_mark(mark, status.name, status.detail(), body);
}

}  // namespace velk::agent
