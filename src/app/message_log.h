#pragma once
#include "agent/agent.h"
#include "info_rows/language.h"

namespace velk::app {

// Content of the bottom message-log panel.
void show_message_log(const agent::Agent& agent, const info_rows::Language& lang);

}  // namespace velk::app
