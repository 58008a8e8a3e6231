#pragma once
// The agent connection form and the two windows that show it (settings and
// login). The form keeps no state of its own: every edit goes straight into
// the Agent, zoom and style into the Visuals. GUI thread only; the file
// dialog of the load button blocks it while open.
#include "agent/agent.h"
#include "info_rows/language.h"
#include "ui/file_dialog.h"
#include "ui/visuals.h"

#include <cstdint>
#include <string>

namespace velk::agent {

// The settings window's content: the form in a child area.
void show_settings_body(Agent& agent, ui::Visuals& visuals, ui::FileDialog& dialog, const info_rows::Language& lang);

struct LoginOutcome {
    bool request_tree = false;  // a first login completed in this body: the caller asks for the tree
};

// The login window's content. With a ticket held on entry it only closes the
// window; without one, a login that completes here also asks for the tree.
LoginOutcome show_login_body(Agent& agent, ui::Visuals& visuals, ui::FileDialog& dialog,
                             const info_rows::Language& lang);

// Load button, connection rows, login button, login state and agent
// version, then the zoom and style row.
void show_agent_form(Agent& agent, ui::Visuals& visuals, ui::FileDialog& dialog, const info_rows::Language& lang);

// The login errors or spinner, then the agent status of `host`: a spinner or
// an error while it is asked for, the version row once it is known.
void show_login_status(Agent& agent, const std::string& host, const info_rows::Language& lang);

// Zoom out, reset and in (0.25 to 4.0 in steps of 0.25) and the dark/light switch.
void zoom_theme_row(ui::Visuals& visuals, const Agent& agent, const info_rows::Language& lang);

// An unsigned 16-bit field, changed by dragging or by typing (double-click or
// Ctrl+click); it stays within 0 to 65535, and typed text that is not a
// number leaves the value as it was. True in the frame it changed.
bool u16_field(const char* id, std::uint16_t& value);

}  // namespace velk::agent
