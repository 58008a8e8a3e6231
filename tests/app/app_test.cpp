#include "app/app.h"

#include "support/repaint_counter.h"
#include "support/gui_harness.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::app {
namespace {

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
    EXPECT_EQ(test::GuiHarness::window("Settings###settings"), nullptr);
}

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
    const ImGuiID close = ImGui::GetIDWithSeed("#CLOSE", nullptr, login->ID);
    gui.activate(close, [&] { app.update(repaint); });
    frame();
    EXPECT_TRUE(app.agent->login_open);
    EXPECT_TRUE(test::GuiHarness::window("Login###login_window")->Active);
}

TEST_F(AppFixture, MessageLogPanelAppearsOnlyWhileShown) {
    frame();
    EXPECT_EQ(test::GuiHarness::window("##log_panel"), nullptr);
    const float full = test::GuiHarness::window("##left_panel")->Size.y;
    app.show_log = true;
    frame();
    frame();
    ImGuiWindow* log = test::GuiHarness::window("##log_panel");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->Active);
    EXPECT_NEAR(log->Size.y, ImGui::GetTextLineHeight(), 1.0f);  // ImGui floors window sizes
    EXPECT_LT(test::GuiHarness::window("##left_panel")->Size.y, full);
}

TEST_F(AppFixture, SettingsWindowFollowsItsSharedFlag) {
    *app.agent->settings_open = true;
    frame();
    ImGuiWindow* settings = test::GuiHarness::window("Settings###settings");
    ASSERT_NE(settings, nullptr);
    const ImGuiID close = ImGui::GetIDWithSeed("#CLOSE", nullptr, settings->ID);
    gui.activate(close, [&] { app.update(repaint); });
    EXPECT_FALSE(*app.agent->settings_open);
}

}  // namespace
}  // namespace velk::app
