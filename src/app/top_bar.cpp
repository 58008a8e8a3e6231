#include "app/top_bar.h"

#include "app/app.h"
#include "tree/actions/actions.h"
#include "ui/buttons.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui_internal.h>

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

std::string icon_label(std::string_view name, std::string_view key) {
    return fmt::format("{}###{}", info_rows::icon(name), key);
}

}  // namespace

void show_top_bar(App& app) {
    const info_rows::Language& lang = *app.language;
    agent::Agent& agent = *app.agent;

    {
        // Read once: a login completing later in this frame enables them next
        // frame. The effects are guarded as well, so that keyboard navigation
        // cannot reach a faded control either.
        const bool enabled = !agent.login_open;
        ui::Disabled disabled(!enabled);
        tree::Tree& tree = app.tree;
        const bool back = tree.can_go_back();
        const bool forward = tree.can_go_forward();
        {
            ui::Disabled off(!back);
            if (ImGui::Button(icon_label("left", "back").c_str()) && enabled && back) tree.go_back();
        }
        ImGui::SameLine();
        {
            ui::Disabled off(!forward);
            if (ImGui::Button(icon_label("right", "forward").c_str()) && enabled && forward) tree.go_forward();
        }
        ImGui::SameLine();
        if (ImGui::Button(icon_label("refresh", "refresh").c_str()) && enabled) {
            // The old state goes with its nodes and their pending requests; the
            // Agent with its ticket, log and pending actions stays.
            agent::AgentHandle handle = app.tree.agent;
            app.tree = tree::Tree(std::move(handle));
            app.tree.root->set_init();
            app.tree.request_tree();
        }
        ImGui::SameLine();
        const std::string settings = fmt::format("{}###settings_toggle", info_rows::tr_or_missing(lang, "settings"));
        if (ui::toggle_button(settings.c_str(), *agent.settings_open) && enabled) *agent.settings_open = !*agent.settings_open;
        ImGui::SameLine();
        bool& chat_open = *agent.chat.chatbot_open;
        const std::string chat = fmt::format("{}###chat_toggle", info_rows::tr_or_missing(lang, "chatbot"));
        if (ui::toggle_button(chat.c_str(), chat_open) && enabled) chat_open = !chat_open;
    }

    // Every pending action is polled each frame, so one that never answers
    // holds back none of the others.
    if (tree::actions::poll_tree_actions(agent, app.tree)) {
        ImGui::SameLine();
        // Only actions still out stay in the list.
        ui::spinner(true, ImGui::GetFrameHeight() * 0.5f);
        if (ImGui::IsItemHovered()) {
            ui::Tooltip tip;
            ImGui::TextUnformatted("TREE ACTION PENDING");
        }
    }

    ImGui::SameLine(0.0f, 6.0f);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine(0.0f, 6.0f);

    const info_rows::Language& other = info_rows::other_language(lang);
    const std::string lang_label = upper(other.code) + "###language";
    if (ImGui::Button(lang_label.c_str())) app.language = &other;

    ImGui::SameLine();
    if (ui::toggle_button(icon_label("log", "log_toggle").c_str(), app.show_log)) app.show_log = !app.show_log;
}

}  // namespace velk::app
