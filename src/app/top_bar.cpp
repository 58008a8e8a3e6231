#include "app/top_bar.h"

#include "app/app.h"
#include "ui/buttons.h"
#include "ui/scope.h"

#include <fmt/format.h>

#include <cctype>
#include <string>

namespace velk::app {
namespace {

std::string upper(std::string_view code) {
    std::string out(code);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

void show_top_bar(App& app) {
    const info_rows::Language& other = info_rows::other_language(*app.language);
    const std::string lang_label = upper(other.code) + "###language";
    if (ImGui::Button(lang_label.c_str())) app.language = &other;

    ImGui::SameLine();
    const std::string log_label = fmt::format("{}###log_toggle", info_rows::icon("log"));
    if (ui::toggle_button(log_label.c_str(), app.show_log)) app.show_log = !app.show_log;
}

}  // namespace velk::app
