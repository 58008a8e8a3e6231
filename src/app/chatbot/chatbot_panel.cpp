#include "app/chatbot/chatbot_panel.h"

#include <imgui.h>

namespace velk::app::chatbot {

void chatbot_panel(agent::ChatState&, const info_rows::Language& lang) {
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "hi"));
}

}  // namespace velk::app::chatbot
