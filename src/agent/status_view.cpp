/*
 * Draws what the poll of the agent's status for one host returns: an icon with the version in its
 * tooltip and, unless the state is Idle, a request mark beside it. The status is polled once per
 * call, so icon, tooltip and mark show the same result.
 */
#include "agent/status_view.h"

#include "agent/agent_status.h"
#include "info_rows/info_rows.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"

#include <imgui.h>

#include <cmath>

namespace velk::agent {

void agent_version_row(std::string_view version, const info_rows::Language& lang) {
    // The caption stays even before the first version is known.
    info_rows::info_row([&](info_rows::RowLayout& row) { info_rows::info_row_body(row, "agent_version", lang, version); });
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
    // A state that is neither Pending nor Failed falls through to HttpFailed; Idle has already
    // returned.
    const ui::RequestMark mark = status.state == State::Pending  ? ui::RequestMark::Pending
                                 : status.state == State::Failed ? ui::RequestMark::Failed
                                                                 : ui::RequestMark::HttpFailed;
    ImGui::SameLine();
    // This is only a view into `status`, which lives until the function ends.
    const std::optional<std::string_view> body = status.body ? std::optional<std::string_view>(*status.body) : std::nullopt;
    ui::request_mark(mark, status.name, status.detail(), body);
}

}  // namespace velk::agent
