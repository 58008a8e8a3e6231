#pragma once
// The bottom message-log panel: every failed agent reply with its result
// code, an "OK" line per login and the settings-file load errors, oldest at
// the top. Reads the Agent's list only. GUI thread only.
#include "agent/agent.h"
#include "info_rows/language.h"

namespace velk::app {

// Content of the panel, once per frame while the log toggle is on.
void show_message_log(const agent::Agent& agent, const info_rows::Language& lang);

}  // namespace velk::app
