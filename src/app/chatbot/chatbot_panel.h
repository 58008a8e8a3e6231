#pragma once
// The chat window's contents: the settings row, the answers, the stop strip
// and the question field. Drawn by the shell once per frame while the window
// is open; GUI thread only.
#include "agent/agent.h"
#include "info_rows/language.h"
#include "net/client.h"
#include "net/repaint.h"
#include "ui/file_dialog.h"

namespace velk::app::chatbot {

struct ChatUi {
    bool dark = true;
    ui::FileDialog& dialog;
    net::RepaintContext repaint;
    net::Client& client;
};

void chatbot_panel(agent::ChatState& chat, const info_rows::Language& lang, const ChatUi& ui);

// The settings menu button and, with a fed schema, its name.
void chatbot_settings(const info_rows::Language& lang, agent::ChatState& chat, ui::FileDialog& dialog);

// "Load TOML": the [chatbot] table of a chosen file replaces the settings as
// a whole; a failure is logged and kept for the menu, the settings stay.
void load_settings_from_dialog(agent::ChatState& chat, ui::FileDialog& dialog);

}  // namespace velk::app::chatbot
