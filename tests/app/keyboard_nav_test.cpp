// The keyboard alone, through the console's own input path: the login form
// filled and sent, a greyed control that no key presses, the SQL editor
// keeping its keys, and one Escape closing one popup.
#include "app/app.h"
#include "support/repaint_counter.h"
#include "support/sdl_input.h"
#include "ui/code_view.h"
#include "ui/scope.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <string_view>

namespace velk::app {
namespace {

struct KeyboardOnly : test::SdlInput {
    App app = create_app();
    test::RepaintCounter repaints;
    net::RepaintContext repaint = repaints.context();

    void tap(SDL_Scancode key, const std::function<void()>& draw) {
        push_tap(key);
        run_as_the_loop(draw);
    }
    void type(std::string_view text, const std::function<void()>& draw) {
        for (char c : text) {
            SDL_Scancode key = c == ' ' ? SDL_SCANCODE_SPACE : SDL_SCANCODE_PERIOD;
            if (c >= 'a' && c <= 'z') key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
            if (c >= '1' && c <= '9') key = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
            if (c == '0') key = SDL_SCANCODE_0;
            push_typed(c, key);
        }
        run_as_the_loop(draw);
    }
};

// No settings file: the login window alone, its fields gone through with
// Tab, and Return in the password sends the login; with no host the same
// keys, and Space or Return on what follows the password, send nothing.
TEST_F(KeyboardOnly, TheLoginFormIsFilledAndSentByKeys) {
    const auto draw = [this] { app.update(repaint); };
    struct Case {
        const char* what;
        const char* host;
        bool sent;
    };
    for (const Case& c : {Case{"host and user given", "127.0.0.1", true}, Case{"no host", "", false}}) {
        SCOPED_TRACE(c.what);
        agent::Agent& agent = *app.agent;
        agent.host.clear();
        agent.user.clear();
        agent.password.clear();
        agent.login_request.reset();
        agent.login_open = true;
        run_as_the_loop(draw);
        tap(SDL_SCANCODE_TAB, draw);  // the first field: the host
        type(c.host, draw);
        tap(SDL_SCANCODE_TAB, draw);
        type("9", draw);
        for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_TAB, draw);  // the agent's port, the metrics database
        type("dba", draw);
        tap(SDL_SCANCODE_TAB, draw);
        type("pw", draw);
        tap(SDL_SCANCODE_RETURN, draw);
        EXPECT_EQ(agent.host, c.host);
        EXPECT_EQ(agent.port, 9);
        EXPECT_EQ(agent.user, "dba");
        EXPECT_EQ(agent.password, "pw");
        EXPECT_EQ(agent.login_request.has_value(), c.sent);
        if (c.sent) continue;
        // Down from the password to what follows it, the greyed Login
        // among it, each key pressing what has the focus.
        for (SDL_Scancode key : {SDL_SCANCODE_DOWN, SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN}) tap(key, draw);
        EXPECT_FALSE(agent.login_request.has_value()) << "a greyed Login was pressed";
    }
}

// Two buttons side by side; the second greyed when `greyed`. The focus on
// it, Space and Return press it, but not while it is greyed.
TEST_F(KeyboardOnly, AGreyedControlIsNotPressedByKeys) {
    bool greyed = false;
    int pressed = 0, first_pressed = 0;
    ImRect first;
    const auto draw = [&] {
        app.update(repaint);
        ImGui::SetNextWindowPos({200, 100});
        ImGui::SetNextWindowSize({400, 200});
        ui::Window window("##buttons", nullptr, ImGuiWindowFlags_NoDecoration);
        if (ImGui::Button("first")) ++first_pressed;
        first = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ImGui::SameLine();
        ui::Disabled off{greyed};
        if (ImGui::Button("second")) ++pressed;
    };
    run_as_the_loop(draw);
    push_click(first.GetCenter());
    run_as_the_loop(draw);
    tap(SDL_SCANCODE_RIGHT, draw);
    tap(SDL_SCANCODE_SPACE, draw);
    tap(SDL_SCANCODE_RETURN, draw);
    ASSERT_EQ(pressed, 2) << "Space and Return do not press the focused button";
    greyed = true;
    tap(SDL_SCANCODE_SPACE, draw);
    tap(SDL_SCANCODE_RETURN, draw);
    EXPECT_EQ(pressed, 2) << "a key pressed the greyed button";
    // The pointer after the keys: its first click acts.
    push_click(first.GetCenter());
    run_as_the_loop(draw);
    EXPECT_EQ(first_pressed, 2);
}

// The SQL editor between two buttons, clicked into: each key acts in the
// editor and the focus stays there, until an Escape with no completion
// list to close hands it back to the window around.
TEST_F(KeyboardOnly, TheSqlEditorKeepsItsKeys) {
    std::string sql;
    ui::CodeView view{text::CodeLanguage::Sql};
    ui::CodeViewResponse response;
    ImRect editor;
    const auto draw = [&] {
        app.update(repaint);
        ImGui::SetNextWindowPos({200, 100});
        ImGui::SetNextWindowSize({400, 300});
        ui::Window window("##editor_window", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Button("above");
        ui::CodeViewOptions options;
        options.rows = 4;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        response = ui::show_code_editor("sql", sql, view, options);
        editor = {at, ImGui::GetItemRectMax()};
        ImGui::Button("below");
    };
    struct Case {
        const char* what;
        SDL_Scancode key;
        std::size_t caret;
        const char* text;
        bool completing;  // a completion list is open before the key
    };
    // "ab\ncd", the caret after "c".
    const Case cases[] = {
        {"Left", SDL_SCANCODE_LEFT, 3, "ab\ncd", false},
        {"Right", SDL_SCANCODE_RIGHT, 5, "ab\ncd", false},
        {"Up", SDL_SCANCODE_UP, 1, "ab\ncd", false},
        {"Down", SDL_SCANCODE_DOWN, 5, "ab\ncd", false},
        {"Home", SDL_SCANCODE_HOME, 3, "ab\ncd", false},
        {"End", SDL_SCANCODE_END, 5, "ab\ncd", false},
        {"Tab", SDL_SCANCODE_TAB, 5, "ab\nc\td", false},
        {"Return", SDL_SCANCODE_RETURN, 5, "ab\nc\nd", false},
        {"Escape closing the list", SDL_SCANCODE_ESCAPE, 4, "ab\ncd", true},
    };
    run_as_the_loop(draw);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql = "ab\ncd";
        push_click(editor.GetCenter());
        run_as_the_loop(draw);
        view.caret = {4, 4};
        if (c.completing) view.suggestions = {"ABORT"};
        run_as_the_loop(draw);
        ASSERT_TRUE(response.focused) << "the click did not give the editor the keyboard";
        const ImGuiWindow* nav_window = GImGui->NavWindow;
        const ImGuiID nav_id = GImGui->NavId;
        tap(c.key, draw);
        EXPECT_EQ(view.caret.pos, c.caret);
        EXPECT_EQ(sql, c.text);
        EXPECT_TRUE(view.suggestions.empty());
        EXPECT_TRUE(response.focused) << "the editor lost the keyboard";
        EXPECT_EQ(GImGui->NavWindow, nav_window);
        EXPECT_EQ(GImGui->NavId, nav_id) << "the focus moved under the caret";
    }
    tap(SDL_SCANCODE_ESCAPE, draw);
    EXPECT_FALSE(response.focused) << "Escape did not hand the keyboard back";
    tap(SDL_SCANCODE_DOWN, draw);
    EXPECT_EQ(sql, "ab\ncd") << "a key reached the editor after it let go";
    // Back by keys: Up to the editor, Space or Return gives it the keyboard
    // and goes in as no text.
    for (SDL_Scancode enter : {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN}) {
        tap(SDL_SCANCODE_UP, draw);
        if (enter == SDL_SCANCODE_SPACE)
            type(" ", draw);  // with the character the desktop types for it
        else
            tap(enter, draw);
        EXPECT_TRUE(response.focused) << "the key did not give the editor the keyboard";
        EXPECT_EQ(sql, "ab\ncd");
        tap(SDL_SCANCODE_ESCAPE, draw);
        tap(SDL_SCANCODE_DOWN, draw);
    }
}

// A popup over a popup (a combo in a menu): one Escape closes the one on
// top, the next the other.
TEST_F(KeyboardOnly, OneEscapeClosesOnePopup) {
    ImRect opener, combo;
    const auto draw = [&] {
        app.update(repaint);
        ImGui::SetNextWindowPos({200, 100});
        ImGui::SetNextWindowSize({400, 300});
        ui::Window window("##popups", nullptr, ImGuiWindowFlags_NoDecoration);
        if (ImGui::Button("open")) ImGui::OpenPopup("##menu");
        opener = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        if (ui::Popup menu{"##menu"}) {
            if (ui::Combo list{"##database", "billing"}) {
                ImGui::Selectable("billing");
                ImGui::Selectable("shop");
            }
            combo = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        }
    };
    run_as_the_loop(draw);
    push_click(opener.GetCenter());
    run_as_the_loop(draw);
    push_click(combo.GetCenter());
    run_as_the_loop(draw);
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 2) << "the combo did not open in the menu";
    tap(SDL_SCANCODE_ESCAPE, draw);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1);
    tap(SDL_SCANCODE_ESCAPE, draw);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
}

}  // namespace
}  // namespace velk::app
