#include "app/app.h"

#include "agent/settings_window.h"
#include "app/chatbot/chatbot_panel.h"
#include "net/client.h"
#include "app/fonts.h"
#include "app/message_log.h"
#include "app/settings_file.h"
#include "app/style.h"
#include "app/top_bar.h"
#include "tree/tree_panel.h"
#include "ui/fit_table.h"
#include "ui/fonts.h"
#include "ui/keyboard_nav.h"
#include "ui/popup_escape.h"
#include "ui/scope.h"
#include "ui/wheel.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace velk::app {
namespace {

using info_rows::tr_or_missing;

// The floating windows keep their identity (position, size, collapsed state)
// across language switches: the translated title goes before "###" and a
// fixed key after it.
std::string window_title(const info_rows::Language& lang, std::string_view key, std::string_view id) {
    return fmt::format("{}###{}", tr_or_missing(lang, key), id);
}

void prepare_floating_window() {
    ImGui::SetNextWindowSize({340.0f, 420.0f}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints({96.0f, 32.0f}, {FLT_MAX, FLT_MAX});
}

constexpr ImGuiWindowFlags kFloatingFlags = ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoSavedSettings;

}  // namespace

App::App(tree::Tree t, agent::AgentHandle a, ui::Visuals v)
    : tree(std::move(t)), language(&info_rows::english()), agent(std::move(a)), visuals(std::move(v)) {
    // The dialog lives on the heap, so moving the App keeps this pointer good.
    agent->file_dialog = file_dialog.get();
}

App create_app() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is saved between runs
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;  // the loop draws only on events
    ui::install_keyboard_nav();
    install_fonts(*io.Fonts);
    auto agent = std::make_shared<agent::Agent>();
    tree::Tree tree(agent);
    return App(std::move(tree), agent, make_visuals());
}

void App::show_top_panel(float width, float height) {
    ui::PanelWindow panel("##top_panel", {0, 0}, {width, height});
    show_top_bar(*this);
    const ImVec2 a{0, height - 1}, b{width, height - 1};
    ImGui::GetWindowDrawList()->AddLine(a, b, ImGui::GetColorU32(ImGuiCol_Separator));
}

void App::update(const net::RepaintContext& repaint) {
    ui::pass_wheel_past_area_ends();
    ui::close_popup_on_escape();
    ui::apply_visuals(visuals);
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 display = io.DisplaySize;
    const ImGuiStyle& style = ImGui::GetStyle();

    // 1. Top panel. Its height follows its one row of controls.
    const float body_line = ImGui::GetTextLineHeight();
    const float top_height = std::max(20.0f, ImGui::GetFrameHeight() + 2 * style.WindowPadding.y);
    show_top_panel(display.x, top_height);
    // Read after the top bar, which may have switched it: the rest of the
    // frame is already drawn in the new language.
    const info_rows::Language& frame_lang = *language;

    // 2. Settings window.
    {
        bool& open = *agent->settings_open;
        if (open) {
            prepare_floating_window();
            const std::string title = window_title(frame_lang, agent->settings_title, agent->settings_title);
            ui::Window window(title.c_str(), &open, kFloatingFlags);
            if (window) agent::show_settings_body(*agent, visuals, *file_dialog, frame_lang);
        }
    }

    // 3. Chat window.
    {
        bool& open = *agent->chat.chatbot_open;
        if (open) {
            prepare_floating_window();
            const std::string title = window_title(frame_lang, "chatbot", "chatbot_window");
            ui::Window window(title.c_str(), &open, kFloatingFlags);
            if (window)
                chatbot::chatbot_panel(agent->chat, frame_lang,
                                       {visuals.dark_mode, *file_dialog, repaint, net::Client::shared()});
        }
    }

    // 4. Login window. Its close button changes only this copy: the window
    // goes away when its body clears the Agent's flag.
    bool login_open = agent->login_open;
    if (login_open) {
        prepare_floating_window();
        const std::string title = window_title(frame_lang, "login", "login_window");
        ui::Window window(title.c_str(), &login_open, kFloatingFlags);
        if (window) {
            const agent::LoginOutcome outcome = agent::show_login_body(*agent, visuals, *file_dialog, frame_lang);
            if (outcome.request_tree) tree.request_tree();
        }
    }

    // 5. Message-log panel. A link that did not open says so there, as every
    // other failure does; entered first, it shows in this very frame.
    agent->log_link_failures();
    float bottom = display.y;
    if (show_log) {
        // It opens tall enough for one entry with the panel's margins, so
        // that neither a scroll bar nor the edge covers the newest message;
        // the operator may still drag it down to a single line.
        const float one_row = ui::text_row_pitch() + 2.0f * style.WindowPadding.y;
        if (log_panel.min <= 0.0f) log_panel = {one_row, body_line};
        log_panel.min = body_line;
        const float limit = display.y - top_height;
        log_panel.size = std::clamp(log_panel.size, log_panel.min, std::max(log_panel.min, limit));
        bottom = display.y - log_panel.size;
        ui::PanelWindow panel("##log_panel", {0, bottom}, {display.x, log_panel.size});
        show_message_log(*agent, frame_lang);
        ui::panel_resize_handle("##log_resize", ui::Edge::Bottom, log_panel, limit);
    }

    // 6. First-frame work, again whenever the root's init flag was cleared.
    if (!tree.root->is_init()) {
        agent->repaint_ctx = repaint;
        load_settings_at_start(*agent);
        tree.root->set_init();
    }

    // 7. Navigator on the left.
    const float middle_height = std::max(0.0f, bottom - top_height);
    left_panel.size = std::clamp(left_panel.size, left_panel.min, std::max(left_panel.min, display.x));
    // Its edge is grabbed on both sides of the line, also over the central
    // panel's margin; a drag moves the panels in this very frame.
    ui::panel_edge_handle("##left_edge", ui::Edge::Left, left_panel, {0, top_height}, middle_height, display.x);
    {
        ui::PanelWindow panel("##left_panel", {0, top_height}, {left_panel.size, middle_height});
        tree::show_tree_panel(tree, frame_lang);
    }

    // 8. Central panel.
    {
        const float x = left_panel.size;
        ui::PanelWindow panel("##central_panel", {x, top_height}, {std::max(0.0f, display.x - x), middle_height});
        tree::show_central_panel(tree, frame_lang);
    }
}

}  // namespace velk::app
