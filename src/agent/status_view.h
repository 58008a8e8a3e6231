#pragma once
// The agent status indicator in the header of host nodes, and the version
// row that its tooltip and the agent connection form show.
#include "agent/agent.h"
#include "info_rows/language.h"

#include <string>
#include <string_view>

namespace velk::agent {

// Draws the indicator for `host`, once per frame: the "asterisk" icon with
// the agent version in its tooltip, then a spinner while the status request
// runs or the "err" icon when it failed.
void show_agent_status(Agent& agent, const std::string& host, const info_rows::Language& lang);

// The translated "agent_version" label beside the version text.
void agent_version_row(std::string_view version, const info_rows::Language& lang);

}  // namespace velk::agent
