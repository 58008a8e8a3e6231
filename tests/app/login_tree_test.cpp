/*
 * Runs the console frame by frame against a test agent server, from a settings file to a filled
 * tree. The canned replies are set before the settings name the server's port, and frames then run
 * until the tree arrives or time runs out. The state of the app is checked first, the requests the
 * server recorded last.
 */
#include "app/app.h"

#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/settings_session.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace velk::app {
namespace {

// From the settings file to a shown tree: the login completes in the login
// window, which closes and asks for "node-tree"; its reply becomes the tree
// that the left panel's root row holds, in the hosts view.
TEST(LoginTree, FirstLoginInTheLoginWindowLoadsTheTree) {
    test::TestAgent server;
    server.on_preset("velk-agent-status", {200, "OK", R"({"result_code":0,"output":"1.4.2"})"});
    server.on_preset("velk-login", {200, "OK", R"({"result_code":0,"output":{"login_ticket":"tk"}})"});
    // A flat list linked by parent_id: entry 0 gives the root row its name, "prod" hangs under it
    // and "db1" under "prod", so the root ends with one child, not two.
    server.on_preset("node-tree",
                     {200, "OK",
                      R"({"result_code":0,"output":[{"id":0,"name":"velk","node_type":"root","recursion_level":0},)"
                      R"({"id":1,"parent_id":0,"name":"prod","node_type":"group","recursion_level":1},)"
                      R"({"id":2,"parent_id":1,"name":"db1","node_type":"host","recursion_level":2}]})"});
    test::GuiHarness gui;
    App app = create_app();
    app.file_dialog = std::make_unique<test::FakeFileDialog>();
    net::RepaintContext repaint([] {});
    const auto frame = [&] { gui.frame([&] { app.update(repaint); }); };
    test::first_frame_with_settings(gui, app, repaint,
                                    "[agent]\nhost = \"127.0.0.1\"\nport = " + std::to_string(server.port()) +
                                        "\nuser = \"u\"\n");

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The repaint callback does nothing, so the frames that take in the replies are run here.
    // Running out of time just ends the loop; the ASSERT on the child count then stops the test
    // before children()[0] is read.
    while (app.tree.root->children().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame();
    }
    EXPECT_FALSE(app.agent->login_open);
    ASSERT_EQ(app.tree.root->children().size(), 1u);
    EXPECT_EQ(app.tree.root->children()[0]->name(), "prod");
    EXPECT_EQ(app.tree.root->name(), "velk");
    EXPECT_TRUE(app.tree.root->header().opened);
    EXPECT_EQ(*app.tree.view_kind, tree::NodeType::Host);

    frame();
    std::size_t tree_requests = 0;
    for (const auto& r : server.requests())
        if (r.preset == "node-tree") {
            ++tree_requests;
            EXPECT_EQ(r.body, R"({"name":"node-tree","ticket":"tk"})");
        }
    EXPECT_EQ(tree_requests, 1u) << "once per login completed in the window";
}

}  // namespace
}  // namespace velk::app
