#include "agent/settings_window.h"

namespace velk::agent {

void show_settings_body(Agent&, ui::Visuals&, const info_rows::Language&) {}

LoginOutcome show_login_body(Agent& agent, ui::Visuals&, const info_rows::Language&) {
    if (!agent.ticket.empty()) agent.login_open = false;
    return {};
}

}  // namespace velk::agent
