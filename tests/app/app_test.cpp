/*
 * Drives the whole App frame by frame in a GUI harness and reads the resulting windows back from
 * ImGui by name. Tests set App or Agent state directly, or simulate clicks and drags, and then
 * draw again, since a window follows such a change only when it is next laid out. Where a window
 * is new or the layout has to settle, they draw two or more frames before measuring. The fixture
 * passes the same repaint context to each update and counts the requests made through it.
 */
#include "app/app.h"

#include "support/gui_harness.h"
#include "support/path_dir.h"
#include "support/repaint_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace velk::app {
namespace {

using namespace std::chrono_literals;

struct AppFixture : ::testing::Test {
    test::GuiHarness gui;
    App app = create_app();
    test::RepaintCounter repaints;
    net::RepaintContext repaint = repaints.context();

    void frame() {
        gui.frame([&] { app.update(repaint); });
    }
};

TEST_F(AppFixture, FirstFrameStoresTheRepaintContextAndInitialisesTheRoot) {
    EXPECT_FALSE(app.agent->repaint_ctx.has_value());
    frame();
    ASSERT_TRUE(app.agent->repaint_ctx.has_value());
    EXPECT_TRUE(app.agent->repaint_ctx->same_target(repaint));
    EXPECT_TRUE(app.tree.root->is_init());
}

TEST_F(AppFixture, StartsInEnglishWithTheLoginWindowOpen) {
    frame();
    EXPECT_EQ(app.language->code, "en");
    ImGuiWindow* login = test::GuiHarness::window("Login###login_window");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->Active);
    // Null means the window has not been created yet. One that was shown and then closed would
    // still be found, with Active false.
    EXPECT_EQ(test::GuiHarness::window("Settings###settings"), nullptr);
}

// ImGui hashes a label from its ### onwards, so "Login###login_window" and "Логин###login_window"
// give the same ID. A translation may change the part before the ### but not the rest, or the
// window would lose its position.
TEST_F(AppFixture, LanguageButtonSwitchesBothWaysAndKeepsWindowIdentity) {
    frame();
    ImGuiWindow* login = test::GuiHarness::window("Login###login_window");
    ASSERT_NE(login, nullptr);
    const ImVec2 pos = login->Pos;
    const ImGuiID button = test::GuiHarness::id_in("##top_panel", {"###language"});

    gui.activate(button, [&] { app.update(repaint); });
    EXPECT_EQ(app.language->code, "ru");
    ImGuiWindow* renamed = test::GuiHarness::window("Логин###login_window");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed, login) << "the title changed but the window stayed the same";
    EXPECT_EQ(renamed->Pos.x, pos.x);
    EXPECT_EQ(renamed->Pos.y, pos.y);

    gui.activate(button, [&] { app.update(repaint); });
    EXPECT_EQ(app.language->code, "en");
}

TEST_F(AppFixture, LoginWindowCloseButtonDoesNotCloseIt) {
    frame();
    ImGuiWindow* login = test::GuiHarness::window("Login###login_window");
    ASSERT_NE(login, nullptr);
    // ImGui derives the ID of a title bar's close button from "#CLOSE", seeded with the ID of the
    // window.
    const ImGuiID close = ImGui::GetIDWithSeed("#CLOSE", nullptr, login->ID);
    gui.activate(close, [&] { app.update(repaint); });
    // One more frame, so that a close taken in during the click would show up in Active.
    frame();
    EXPECT_TRUE(app.agent->login_open);
    EXPECT_TRUE(test::GuiHarness::window("Login###login_window")->Active);
}

TEST_F(AppFixture, MessageLogPanelAppearsOnlyWhileShown) {
    frame();
    EXPECT_EQ(test::GuiHarness::window("##log_panel"), nullptr);
    // The height without the log, kept as a number because the window object itself changes when
    // the log takes its share.
    const float full = test::GuiHarness::window("##left_panel")->Size.y;
    app.agent->messages.push_back({"OK", 0});
    app.show_log = true;
    frame();
    frame();
    ImGuiWindow* log = test::GuiHarness::window("##log_panel");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->Active);
    EXPECT_LT(test::GuiHarness::window("##left_panel")->Size.y, full);
    // It opens with its one entry in full view: no scroll bar over it.
    ASSERT_EQ(log->DC.ChildWindows.Size, 1);
    const ImGuiWindow* area = log->DC.ChildWindows[0];
    EXPECT_FALSE(area->ScrollbarX);
    EXPECT_FALSE(area->ScrollbarY);
    EXPECT_GE(area->InnerRect.GetHeight() + 0.5f, area->ContentSize.y);
    EXPECT_GE(area->ContentSize.y + 1.0f, ImGui::GetTextLineHeight());  // the row is there; ImGui floors sizes
}

// The opener's exit status comes after the click, with no input to draw a
// frame for: its end asks for one, and that frame enters it in the log.
TEST_F(AppFixture, ALinkWhoseOpenerFailsIsEnteredInTheMessageLog) {
    const test::PathDir path;
    path.write("xdg-open", "#!/bin/sh\nexit 4\n");
    // The first frame hands the agent its repaint context, so it is in place before the opener
    // runs and ends.
    frame();
    const int before = repaints;
    app.agent->open_link("https://h:8008/patroni");
    // No frame is drawn while waiting: the repaint request has to come without one. The time limit
    // keeps a missing request from hanging the test.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (repaints == before && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_GT(repaints, before) << "the opener's end asked for no frame";
    frame();
    ASSERT_EQ(app.agent->messages.size(), 1u);
    EXPECT_EQ(app.agent->messages[0].text, "xdg-open https://h:8008/patroni -> exit status 4");
    EXPECT_EQ(app.agent->messages[0].code, -1);
}

TEST_F(AppFixture, SettingsWindowFollowsItsSharedFlag) {
    *app.agent->settings_open = true;
    frame();
    ImGuiWindow* settings = test::GuiHarness::window("Settings###settings");
    ASSERT_NE(settings, nullptr);
    const ImGuiID close = ImGui::GetIDWithSeed("#CLOSE", nullptr, settings->ID);
    // The close button writes to the same flag that opened the window, so the agent sees the
    // change at once.
    gui.activate(close, [&] { app.update(repaint); });
    EXPECT_FALSE(*app.agent->settings_open);
}

// The navigator's and the message log's edges, dragged in the console as it
// lays itself out, with the navigator and the central panel drawn around
// them: each edge follows the pointer, out by 150 px and back by 50.
TEST_F(AppFixture, PanelEdgesFollowThePointerInTheConsole) {
    app.agent->login_open = false;
    app.show_log = true;
    frame();
    frame();
    struct Case {
        const char* panel;
        ui::PanelSize* size;
        ImVec2 axis;  // pointer movement that grows the panel by one pixel
    };
    for (const Case c : {Case{"##left_panel", &app.left_panel, {1, 0}}, Case{"##log_panel", &app.log_panel, {0, -1}}}) {
        SCOPED_TRACE(c.panel);
        c.size->size = 200;
        frame();
        const ImGuiWindow* panel = test::GuiHarness::window(c.panel);
        ASSERT_NE(panel, nullptr);
        // Two pixels inside the edge that moves: the right edge of the navigator, at half its
        // height, or the top edge of the log, at half its width.
        const ImVec2 grip = c.axis.x > 0 ? ImVec2(panel->Pos.x + panel->Size.x - 2, panel->Pos.y + panel->Size.y / 2)
                                         : ImVec2(panel->Pos.x + panel->Size.x / 2, panel->Pos.y + 2);
        const auto drag = [&](ImVec2 from, std::initializer_list<float> steps) {
            gui.move_mouse(from);
            frame();
            gui.press_mouse();
            frame();
            // Steps are distances from the point where the button went down, not from the step
            // before: 40, 100, 150 ends 150 pixels out, taking the panel from 200 to 350. For the
            // log the axis is {0, -1}, as y grows downwards and the panel grows upwards.
            for (float step : steps) {
                gui.move_mouse({from.x + c.axis.x * step, from.y + c.axis.y * step});
                frame();
            }
            gui.release_mouse();
            frame();
        };
        drag(grip, {40, 100, 150});
        EXPECT_NEAR(c.size->size, 350, 0.5f);
        // The second drag starts where the first one left the edge; its last step of -50 brings
        // 350 down to 300.
        drag({grip.x + c.axis.x * 150, grip.y + c.axis.y * 150}, {-20, -50});
        EXPECT_NEAR(c.size->size, 300, 0.5f);
    }
}

// The floating windows and tooltips lie over the navigator: in either
// theme their backgrounds are drawn fully opaque, so no tree line shows
// through them.
TEST_F(AppFixture, FloatingWindowsAndTooltipsHideWhatLiesBelow) {
    *app.agent->settings_open = true;
    *app.agent->chat.chatbot_open = true;
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        app.visuals.dark_mode = dark;
        // Several frames, because ImGui hides a window that sizes itself to its content while it
        // measures it for the first time.
        for (int i = 0; i < 3; ++i)
            gui.frame([&] {
                app.update(repaint);
                ImGui::SetTooltip("over the tree");
            });
        for (const char* name : {"Settings###settings", "Login###login_window", "##Tooltip_00"}) {
            SCOPED_TRACE(name);
            const ImGuiWindow* window = test::GuiHarness::window(name);
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->Active);
            ASSERT_FALSE(window->DrawList->VtxBuffer.empty());
            // The background is the first shape a window draws.
            const ImU32 fill = window->DrawList->VtxBuffer[0].col;
            // Alpha is one byte of the packed colour, and 255 means fully opaque.
            EXPECT_EQ((fill >> IM_COL32_A_SHIFT) & 0xFF, 255u);
        }
        bool found_chat = false;
        // Searched by the end of the name, because the visible part of the title before the ### is
        // not assumed here.
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).ends_with("###chatbot_window")) {
                found_chat = true;
                ASSERT_FALSE(w->DrawList->VtxBuffer.empty());
                EXPECT_EQ((w->DrawList->VtxBuffer[0].col >> IM_COL32_A_SHIFT) & 0xFF, 255u);
            }
        EXPECT_TRUE(found_chat);
    }
}

// The navigator's edge is grabbed a few points to either side of its line,
// over the central panel's margin too, and only there.
TEST_F(AppFixture, TheNavigatorsEdgeIsGrabbedOnBothSidesOfItsLine) {
    app.agent->login_open = false;
    frame();
    frame();
    for (const float offset : {-4.0f, -1.0f, 1.0f, 4.0f, 12.0f, -12.0f}) {
        SCOPED_TRACE(offset);
        app.left_panel.size = 200;
        frame();
        const ImGuiWindow* panel = test::GuiHarness::window("##left_panel");
        const ImVec2 from{panel->Pos.x + panel->Size.x + offset, panel->Pos.y + panel->Size.y / 2};
        gui.move_mouse(from);
        frame();
        gui.press_mouse();
        frame();
        gui.move_mouse({from.x + 60, from.y});
        frame();
        gui.release_mouse();
        frame();
        frame();
        // The offsets tried are 1, 4 and 12 pixels, so the 5 here only separates them and does not
        // pin down the exact width of the grip. A grabbed edge moves by the full 60, from 200 to
        // 260; otherwise it stays.
        const bool on_edge = offset > -5.0f && offset < 5.0f;
        EXPECT_NEAR(app.left_panel.size, on_edge ? 260.0f : 200.0f, 0.5f);
        EXPECT_NEAR(test::GuiHarness::window("##central_panel")->Pos.x, app.left_panel.size, 0.5f)
            << "the central panel follows in the same frame";
    }

    // A floating window over the edge keeps the pointer to itself.
    app.left_panel.size = 200;
    *app.agent->settings_open = true;
    frame();
    frame();
    const ImGuiWindow* settings = test::GuiHarness::window("Settings###settings");
    ASSERT_NE(settings, nullptr);
    // One pixel right of the edge at 200, an offset at which the loop above does grab it. The
    // assertion below makes sure the settings window really covers this point; otherwise the
    // unchanged size would say nothing about the window keeping the pointer.
    const ImVec2 under{201, settings->Pos.y + settings->Size.y / 2};
    ASSERT_TRUE(settings->Rect().Contains(under));
    gui.move_mouse(under);
    frame();
    gui.press_mouse();
    frame();
    gui.move_mouse({under.x + 60, under.y});
    frame();
    gui.release_mouse();
    frame();
    EXPECT_NEAR(app.left_panel.size, 200.0f, 0.5f);
}

}  // namespace
}  // namespace velk::app
