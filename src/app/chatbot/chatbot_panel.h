#pragma once
#include "agent/agent.h"
#include "info_rows/language.h"

namespace velk::app::chatbot {

// Content of the chat window, drawn once per frame while it is open.
void chatbot_panel(agent::ChatState& chat, const info_rows::Language& lang);

}  // namespace velk::app::chatbot
