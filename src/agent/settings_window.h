#pragma once
#include "agent/agent.h"
#include "info_rows/language.h"
#include "ui/visuals.h"

namespace velk::agent {

// The settings window's content: agent connection form, settings file, zoom, style.
void show_settings_body(Agent& agent, ui::Visuals& visuals, const info_rows::Language& lang);

struct LoginOutcome {
    bool request_tree = false;  // a first login completed in this body
};

// The login window's content, chosen by whether a ticket is held on entry.
LoginOutcome show_login_body(Agent& agent, ui::Visuals& visuals, const info_rows::Language& lang);

}  // namespace velk::agent
