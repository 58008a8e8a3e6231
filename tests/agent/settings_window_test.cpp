/*
 * Runs the login and settings windows in a GUI harness, with a local server for replies and a fake
 * file dialog. One draw function renders both, copies their text into two strings and collects
 * what the login window returns. A test changes the Agent or activates a widget by its ID, draws
 * frames, then reads those strings, the outcomes and the Agent's state. The windows take in
 * replies while they are drawn, so a test that expects one has to keep drawing until its effect
 * shows.
 */
#include "agent/settings_window.h"

#include "app/style.h"
#include "support/repaint_counter.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "ui/glyphs.h"
#include "ui/scope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace velk::agent {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kLoginWindow = "Login###login_window";
constexpr const char* kSettingsWindow = "Settings###settings";

struct Form : ::testing::Test {
    test::GuiHarness gui;
    test::TestAgent server;
    Agent agent;
    ui::Visuals visuals = app::make_visuals();
    test::FakeFileDialog dialog;
    test::RepaintCounter repaints;
    bool settings_shown = false;
    std::vector<LoginOutcome> outcomes;  // one per frame
    std::string text;                    // what the login window rendered in the last frame

    Form() {
        agent.host = "127.0.0.1";
        agent.port = server.port();
        agent.repaint_ctx = repaints.context();
        // A default answer, so that tests with no interest in the status need not set one. A later
        // on_preset() for the same name replaces it, which the status failure test relies on.
        server.on_preset("velk-agent-status", {200, "OK", R"({"result_code":0,"output":"1.4.2"})"});
    }

    std::string settings_text;  // and the settings window

    // The two windows in the frame's order: settings (when shown), then login.
    // ImGui's own text log sees every label and field except password fields.
    std::function<void()> draw = [this] {
        if (settings_shown) {
            ImGui::SetNextWindowPos({700, 0});
            ImGui::SetNextWindowSize({560, 700});
            ui::Window w(kSettingsWindow);
            // Logging covers one window at a time: it has to be finished before the login window
            // starts its own. The buffer is copied out before LogFinish(), which clears it. The 0
            // keeps the log from opening tree nodes that are closed on screen.
            ImGui::LogToBuffer(0);
            show_settings_body(agent, visuals, dialog, info_rows::english());
            settings_text.assign(GImGui->LogBuffer.begin(), GImGui->LogBuffer.end());
            ImGui::LogFinish();
        }
        // Tested after the settings window is drawn, because that window may close the login in
        // this very frame. From then on outcomes gets no new entries and text keeps what the last
        // login frame rendered.
        if (!agent.login_open) return;
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({680, 700});
        ui::Window w(kLoginWindow);
        ImGui::LogToBuffer(0);
        outcomes.push_back(show_login_body(agent, visuals, dialog, info_rows::english()));
        text.assign(GImGui->LogBuffer.begin(), GImGui->LogBuffer.end());
        ImGui::LogFinish();
    };

    static ImGuiID id(std::initializer_list<std::string_view> path) { return test::GuiHarness::id_in(kLoginWindow, path); }
    // The input fields sit in the ID scope of "##agent_form", while the buttons, such as
    // "###login", are looked up directly under the window.
    static ImGuiID field(std::string_view key) { return id({"##agent_form", key}); }

    void press(ImGuiID button) { gui.activate(button, draw); }

    // Keyboard text entry into a text field, or into a number field's text mode.
    void type_into(ImGuiID widget, std::string_view typed) {
        // Asks ImGui to activate the widget as keyboard navigation would; the flag makes a number
        // field open for typing instead of dragging. The two frames let the field become active
        // before the keys arrive, and Enter then commits the text.
        GImGui->NavNextActivateId = widget;
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        gui.frames(2, draw);
        gui.type(typed, draw);
        gui.key(ImGuiKey_Enter, draw);
    }

    void send_agent_status_now() { agent.send_agent_status(*agent.repaint_ctx, agent.host); }

    // Tests the condition before drawing, so one that already holds costs no frame. Otherwise it
    // draws about once a millisecond, which leaves the network thread time to deliver, and gives
    // up with false after five seconds.
    bool frames_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gui.frame(draw);
        }
        return true;
    }
};

TEST_F(Form, LoginButtonNeedsHostAndUser) {
    agent.host.clear();
    agent.user = "alice";
    press(id({"###login"}));
    agent.host = "127.0.0.1";
    agent.user.clear();
    press(id({"###login"}));
    EXPECT_FALSE(agent.login_request.has_value());
    EXPECT_EQ(server.request_count(), 0u);

    agent.host.clear();
    type_into(field("##host"), "127.0.0.1");
    type_into(field("##user"), "bob");
    EXPECT_EQ(agent.host, "127.0.0.1");
    EXPECT_EQ(agent.user, "bob");
    press(id({"###login"}));
    EXPECT_TRUE(agent.login_request.has_value());
}

TEST_F(Form, NumberFieldsStayWithinSixteenBits) {
    struct Case {
        std::string_view typed;
        std::uint16_t expected;
    };
    // 70000 is held at 65535 rather than cut to 16 bits, which would give 4464. Text that is no
    // number, or no text at all, leaves the 8080 set before each case; 65535 itself is accepted.
    const Case cases[] = {{"8081", 8081}, {"70000", 65535}, {"abc", 8080}, {"", 8080}, {"65535", 65535}};
    for (const Case& c : cases) {
        agent.port = 8080;
        type_into(field("##port"), c.typed);
        EXPECT_EQ(agent.port, c.expected) << c.typed;
    }
    type_into(field("##kvb_port"), "6432");
    EXPECT_EQ(agent.kvb_port, 6432);
}

TEST_F(Form, ZoomStepsAndLimits) {
    struct Case {
        float start;
        const char* button;
        std::vector<float> after_each_click;
    };
    // One step is 0.25 and the range runs from 0.25 to 4. From 3.9 a step would reach 4.15 and is
    // held at 4.0; further clicks at a limit change nothing but still have to ask for a repaint.
    const Case cases[] = {
        {1.0f, "###zoom_out", {0.75f, 0.5f, 0.25f, 0.25f}},
        {3.9f, "###zoom_in", {4.0f, 4.0f}},
        {2.5f, "###zoom_reset", {1.0f}},
        {0.25f, "###zoom_reset", {1.0f}},
    };
    for (const Case& c : cases) {
        visuals.zoom = c.start;
        for (float expected : c.after_each_click) {
            const int before = repaints;
            press(id({c.button}));
            EXPECT_FLOAT_EQ(visuals.zoom, expected) << c.button << " from " << c.start;
            EXPECT_GT(repaints, before) << "each zoom click asks for a repaint";
        }
    }
}

// The button shows the mode a click leads to: the sun, U+2600, while dark and the crescent moon,
// U+1F319, while light. press() draws frames itself, so text is already up to date after it.
TEST_F(Form, StyleSwitchShowsTheOtherModesGlyph) {
    ASSERT_TRUE(visuals.dark_mode);
    gui.frame(draw);
    EXPECT_THAT(text, HasSubstr(std::string(ui::glyph_utf8(0x2600))));
    press(id({"###theme"}));
    EXPECT_FALSE(visuals.dark_mode);
    EXPECT_THAT(text, HasSubstr(std::string(ui::glyph_utf8(0x1F319))));
    press(id({"###theme"}));
    EXPECT_TRUE(visuals.dark_mode);
}

TEST_F(Form, PasswordIsNeverRenderedInClear) {
    agent.user = "alice";
    agent.password = "s3cret-pw";
    gui.frames(2, draw);
    // Finding the user name first shows that the form was logged at all; otherwise the missing
    // password would prove nothing.
    EXPECT_THAT(text, HasSubstr("alice"));
    EXPECT_THAT(text, Not(HasSubstr("s3cret-pw")));
}

TEST_F(Form, LoadButtonAsksForATomlFileAndReportsFailures) {
    dialog.answer(std::nullopt);
    press(id({"###load"}));
    ASSERT_EQ(dialog.calls.size(), 1u);
    const ui::FileDialogRequest& asked = dialog.calls[0].request;
    EXPECT_FALSE(dialog.calls[0].save);
    EXPECT_EQ(asked.title, "Load TOML");
    ASSERT_EQ(asked.filters.size(), 1u);
    EXPECT_EQ(asked.filters[0].name, "toml");
    EXPECT_EQ(asked.filters[0].extensions, (std::vector<std::string>{"toml", ""}));
    EXPECT_TRUE(agent.messages.empty()) << "a cancelled dialog changes nothing";

    const auto file = std::filesystem::temp_directory_path() / ("velk_form_" + std::to_string(::getpid()) + ".toml");
    // The first table is good and the second has a string where a number belongs, so the test can
    // tell that the host is applied although the load reports an error. The stream is a temporary
    // and closes at the end of this statement, before the file is read.
    std::ofstream(file) << "[agent]\nhost = \"loaded-host\"\nuser = \"u\"\n[chatbot]\nmax_tokens = \"many\"\n";
    dialog.answer(file);
    press(id({"###load"}));
    // Removed before the assertions, so that a failing one does not leave the file behind.
    std::filesystem::remove(file);
    ASSERT_EQ(agent.messages.size(), 1u);
    EXPECT_EQ(agent.messages[0].code, -1);
    EXPECT_THAT(agent.messages[0].text, StartsWith("invalid type: string \"many\", expected u64"));
    EXPECT_EQ(agent.host, "loaded-host");
    EXPECT_TRUE(agent.login_request.has_value()) << "the [agent] table started a login";
}

TEST_F(Form, FirstLoginInTheLoginWindowClosesItAndAsksForTheTree) {
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":{"login_ticket":"tk"}})"});
    agent.user = "alice";
    press(id({"###login"}));
    ASSERT_TRUE(frames_until([&] { return !agent.login_open; }));
    EXPECT_EQ(agent.ticket, "tk");
    // The tree has to be asked for exactly once. Since outcomes stops growing when the window
    // closes, its last entry belongs to the frame that took the reply.
    const auto asked = std::count_if(outcomes.begin(), outcomes.end(), [](auto o) { return o.request_tree; });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(outcomes.back().request_tree) << "in the frame the reply was taken";

    // The agent version shows in the form once its reply is in.
    settings_shown = true;
    // Read from the settings window, because the login window is closed and no longer rendered.
    ASSERT_TRUE(frames_until([&] { return settings_text.find("VELK Agent version 1.4.2") != std::string::npos; }));
}

TEST_F(Form, LoginCompletedInTheSettingsWindowDoesNotAskForTheTree) {
    // Late enough that both windows draw the pending login first.
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":{"login_ticket":"tk"}})",
                                    "application/json", std::chrono::milliseconds(100)});
    agent.user = "alice";
    settings_shown = true;
    agent.login(*agent.repaint_ctx);
    gui.frames(3, draw);
    // The reply is in before the frame starts, so the settings window, drawn first, takes it.
    ASSERT_NE(test::wait_for_reply(*agent.login_request), nullptr);
    // One frame is enough: the settings window takes the reply and clears login_open, so draw
    // returns before the login body runs. The outcomes checked below therefore all come from
    // earlier frames, when the login was still pending.
    gui.frame(draw);
    EXPECT_FALSE(agent.login_open);
    EXPECT_EQ(agent.ticket, "tk");
    ASSERT_FALSE(outcomes.empty());
    for (const LoginOutcome& o : outcomes) EXPECT_FALSE(o.request_tree);
}

TEST_F(Form, FailedLoginsStayUnderTheFormAndKeepTheWindowOpen) {
    struct Case {
        test::FixtureReply reply;
        std::string shown;
    };
    // A failure inside a 200 reply carries its text as JSON within a JSON string, and both layers
    // of quotes are gone when it is shown. For an HTTP error the reason phrase is shown, not the
    // body "oops".
    const Case cases[] = {
        {{200, "OK", R"({"result_code":1,"output":"\"wrong password\""})"}, "velk-login -> wrong password"},
        {{500, "Internal Server Error", "oops"}, "velk-login -> Internal Server Error"},
    };
    agent.user = "alice";
    for (const Case& c : cases) {
        server.on_preset("velk-login", c.reply);
        press(id({"###login"}));
        ASSERT_TRUE(frames_until([&] { return text.find(c.shown) != std::string::npos; })) << c.shown;
        gui.frames(3, draw);
        EXPECT_THAT(text, HasSubstr(c.shown)) << "still shown frames later";
        EXPECT_TRUE(agent.login_open);
        EXPECT_TRUE(agent.ticket.empty());
    }
}

TEST_F(Form, AgentStatusFailuresStayUnderTheFormUntilTheNextRequest) {
    struct Case {
        test::FixtureReply reply;
        std::string shown;
    };
    // The first case fails although its result_code is 0, because the output is a number and not a
    // string. The other two are a preset error and an HTTP error.
    const Case cases[] = {
        {{200, "OK", R"({"result_code":0,"output":12})"},
         "velk-agent-status -> invalid type: integer `12`, expected a string"},
        {{200, "OK", R"({"result_code":3,"output":"\"no such preset\""})"}, "velk-agent-status -> no such preset"},
        {{503, "Service Unavailable", "down for maintenance"}, "velk-agent-status -> Service Unavailable"},
    };
    for (const Case& c : cases) {
        server.on_preset("velk-agent-status", c.reply);
        send_agent_status_now();
        ASSERT_TRUE(frames_until([&] { return text.find(c.shown) != std::string::npos; })) << c.shown;
        gui.frames(3, draw);
        EXPECT_THAT(text, HasSubstr(c.shown)) << "still shown frames later";
        EXPECT_THAT(text, Not(HasSubstr("VELK Agent version")));
    }
    server.on_preset("velk-agent-status", {200, "OK", R"({"result_code":0,"output":"1.4.2"})"});
    send_agent_status_now();
    ASSERT_TRUE(frames_until([&] { return text.find("VELK Agent version 1.4.2") != std::string::npos; }));
    // The arrow is part of the failure line alone, so its absence shows that the good reply has
    // cleared the earlier failure.
    EXPECT_THAT(text, Not(HasSubstr("velk-agent-status ->")));
}

}  // namespace
}  // namespace velk::agent
