#include "app/app.h"

#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/settings_session.h"
#include "support/test_agent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace velk::app {
namespace {

// From start-up to a held ticket: the settings file named by VELK_CONFIG_PATH
// starts the login on the first frame, and the login window's form takes the
// reply and closes the window.
TEST(AppLogin, SettingsFileLogsInFromTheFirstFrame) {
    test::TestAgent server;
    server.on_preset("velk-agent-status", {200, "OK", R"({"result_code":0,"output":"1.4.2"})"});
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":{"login_ticket":"tk"}})"});
    test::GuiHarness gui;
    App app = create_app();
    app.file_dialog = std::make_unique<test::FakeFileDialog>();
    net::RepaintContext repaint([] {});
    const auto frame = [&] { gui.frame([&] { app.update(repaint); }); };

    test::first_frame_with_settings(gui, app, repaint,
                                    "[agent]\nhost = \"127.0.0.1\"\nport = " + std::to_string(server.port()) +
                                        "\nuser = \"alice\"\npassword = \"pw\"\n");
    ASSERT_TRUE(app.agent->login_request.has_value()) << "sent on the first frame";
    EXPECT_TRUE(app.agent->login_open);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (app.agent->login_open && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame();
    }
    EXPECT_FALSE(app.agent->login_open);
    EXPECT_EQ(app.agent->ticket, "tk");
    EXPECT_EQ(app.agent->messages, (std::vector<agent::Message>{{"OK", 0}}));
    frame();
    EXPECT_EQ(test::GuiHarness::window("Login###login_window")->Active, false);

    // The login also asks for the object tree; only the first two are looked at here.
    ASSERT_TRUE(server.wait_for_requests(3));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Without kvb_port in the file the block's port is 0, not 5432.
    for (const auto& r : requests) {
        if (r.preset != "velk-login") continue;
        EXPECT_EQ(r.body,
                  R"({"name":"velk-login","conn_str":{"host":"127.0.0.1","port":0,"dbname":"velk","user":"alice","password":"pw"}})");
    }
}

}  // namespace
}  // namespace velk::app
