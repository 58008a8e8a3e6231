/*
 * Draws the top bar in an ImGui test window, activates its widgets by id and checks the effect on
 * the App, its tree and its agent. The fixture holds one App per test, and its draw step is shared
 * by plain frames and simulated presses. Drawing the bar also does work: a frame removes pending
 * actions that have been answered, so tests send a reply first and then draw. Network replies come
 * from hand-fed senders, or from a local test server in the refresh test.
 */
#include "app/top_bar.h"

#include "app/app.h"
#include "support/reply_wait.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::app {
namespace {

class Plain : public tree::Node {
public:
    explicit Plain(tree::NodeHeader h) : Node(std::move(h)) {}
};

struct TopBar : ::testing::Test {
    test::GuiHarness gui;
    App app = create_app();
    std::vector<tree::NodeRef> nodes;

    void draw() {
        ui::Window window("##bar");
        show_top_bar(app);
    }
    void frame() {
        gui.frame([&] { draw(); });
    }
    void press(std::string_view key) {
        frame();  // the window exists before anything in it is activated
        // ImGui hashes an id from "###" onward, so the lookup holds whatever label is displayed,
        // in either language.
        gui.activate(test::GuiHarness::id_in("##bar", {key}), [&] { draw(); });
    }
    // Keeps a reference in nodes so a test can reach the node later. The index follows creation
    // order, not the oid: node(2) made second is nodes[1].
    tree::NodeRef node(std::uint64_t oid) {
        nodes.push_back(std::make_shared<Plain>(
            tree::NodeHeader({oid, 0, 0, tree::NodeType::Group}, "n", "", net::make_address(), app.agent)));
        return nodes.back();
    }
};

TEST_F(TopBar, HistoryButtonsMoveTheCursorOnlyWhileLoggedIn) {
    // With the login out of the way, only the one-entry history can keep the two buttons from
    // acting.
    app.agent->login_open = false;
    app.tree.select_node(node(1));
    press("###back");
    press("###forward");
    EXPECT_EQ(app.tree.cursor, 0u) << "one entry: neither is offered";

    app.tree.select_node(node(2));
    app.tree.select_node(node(3));
    // Starting in the middle leaves a step open both ways: back goes 1 to 0, then two forwards go
    // 0 to 1 to 2.
    app.tree.cursor = 1;
    // nodes[1] sits at history index 1, which the first forward lands on, so its flag must survive
    // that visit.
    nodes[1]->set_init();
    press("###back");
    EXPECT_EQ(app.tree.cursor, 0u);
    press("###forward");
    press("###forward");
    EXPECT_EQ(app.tree.cursor, 2u);
    EXPECT_EQ(app.tree.history.size(), 3u);
    EXPECT_TRUE(nodes[1]->is_init()) << "moving through the history asks for nothing again";

    app.agent->login_open = true;
    // The cursor is at 2 with older entries behind it, so only the login state can stop this step.
    press("###back");
    press("###settings_toggle");
    press("###chat_toggle");
    EXPECT_EQ(app.tree.cursor, 2u) << "disabled while the login window is shown";
    EXPECT_FALSE(*app.agent->settings_open);
    EXPECT_FALSE(*app.agent->chat.chatbot_open);

    press("###log_toggle");
    EXPECT_TRUE(app.show_log) << "the log toggle works whatever the login";
    press("###language");
    EXPECT_EQ(app.language->code, "ru");
}

TEST_F(TopBar, WindowTogglesFlipTheSharedFlags) {
    app.agent->login_open = false;
    press("###settings_toggle");
    EXPECT_TRUE(*app.agent->settings_open);
    // A second press tells a toggle from a button that can only open.
    press("###settings_toggle");
    EXPECT_FALSE(*app.agent->settings_open);
    press("###chat_toggle");
    EXPECT_TRUE(*app.agent->chat.chatbot_open);
}

TEST_F(TopBar, RefreshStartsANewTreeAndAsksForItOnce) {
    test::TestAgent server;
    server.on_preset("node-tree", {200, "OK", tree::testing::envelope("[]"), "application/json", std::chrono::seconds(2)});
    app.agent->host = "127.0.0.1";
    app.agent->port = server.port();
    app.agent->login_open = false;
    app.agent->messages.push_back({"kept", 0});
    // This request is never answered here, so drawing frames cannot finish it and the final count
    // of 1 reflects the refresh alone.
    auto waiting = tree::testing::waiting("node-tree-new");
    app.agent->pending_actions.push_back(std::move(waiting.request));
    // Taken before the press, because the refresh replaces app.tree.root.
    const tree::GroupRef old_root = app.tree.root;
    app.tree.select_node(node(1));

    press("###refresh");
    EXPECT_NE(app.tree.root, old_root);
    EXPECT_TRUE(app.tree.history.empty());
    EXPECT_EQ(app.tree.current(), nullptr);
    EXPECT_TRUE(app.tree.root->is_init()) << "the start-up work does not run again";
    EXPECT_TRUE(app.tree.tree_request);
    EXPECT_EQ(app.tree.agent, app.agent);
    // Arrival is awaited first, then the end of all transfers, so a duplicate request would show
    // in the count. The assert also guards the requests()[0] access below.
    ASSERT_TRUE(server.wait_for_requests(1));
    // Every request sent has been answered once no transfer is left.
    ASSERT_TRUE(test::wait_for_transfers_done());
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].preset, "node-tree");
    EXPECT_EQ(app.agent->pending_actions.size(), 1u) << "the Agent is not touched";
    EXPECT_EQ(app.agent->messages.size(), 1u);
}

TEST_F(TopBar, PendingActionsAreFinishedEvenWhileTheLoginWindowIsShown) {
    auto slow = tree::testing::waiting("node-tree-del");
    app.agent->pending_actions.push_back(std::move(slow.request));
    // The answered action sits behind the unanswered one, so a single frame must remove index 1
    // and leave index 0.
    app.agent->pending_actions.push_back(tree::testing::answered(
        "node-tree-new", tree::testing::http_reply(200, tree::testing::envelope(R"({"action":"something-else"})"))));
    frame();
    ASSERT_EQ(app.agent->pending_actions.size(), 1u) << "the newer one is not held back by the older";
    EXPECT_EQ(app.agent->pending_actions[0].name, "node-tree-del");
    // The sender stays usable after its request was moved into the list, which lets the test
    // choose when the reply arrives.
    slow.sender.send(tree::testing::http_reply(200, tree::testing::envelope(R"({"action":"something-else"})")));
    frame();
    EXPECT_TRUE(app.agent->pending_actions.empty());
}

TEST_F(TopBar, APendingActionShowsASpinnerNamedOnHover) {
    const auto draw_bar = [&] {
        // Position and size apply to the next window begun, so they must precede draw(). Pinning
        // them makes the sweep's x range of 0 to 1200 span the bar.
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 80});
        draw();
    };
    // A tooltip ends the toolkit's text log, so its words are told by the
    // width they take: the tooltip window fits its content.
    const auto tooltip_says = [](std::string_view words) {
        ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
        // ImGui keeps a window's record after it stops being drawn, so Active is needed to rule
        // out a tooltip left from an earlier frame.
        return tip && tip->Active &&
               tip->ContentSize.x == ImGui::CalcTextSize(words.data(), words.data() + words.size()).x;
    };
    // Sweeps the pointer along the bar's row until a tooltip names the action.
    const auto find_tooltip = [&] {
        const float y = test::GuiHarness::window("##bar")->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f;
        for (float x = 0; x < 1200; x += 2) {
            gui.move_mouse({x, y});
            gui.frame(draw_bar);
            if (tooltip_says("TREE ACTION PENDING")) return x;
        }
        return -1.0f;
    };
    gui.frame(draw_bar);
    EXPECT_EQ(find_tooltip(), -1.0f) << "nothing pending, no spinner";

    auto slow = tree::testing::waiting("node-tree-del");
    app.agent->pending_actions.push_back(std::move(slow.request));
    const float at = find_tooltip();
    ASSERT_GE(at, 0.0f) << "the spinner names what it waits for";
    gui.move_mouse({at + 200, test::GuiHarness::window("##bar")->DC.CursorStartPos.y});
    gui.frame(draw_bar);
    EXPECT_FALSE(tooltip_says("TREE ACTION PENDING")) << "only while hovered";

    slow.sender.send(tree::testing::http_reply(200, tree::testing::envelope(R"({"action":"something-else"})")));
    // This frame takes the answered action off the list before the sweep looks for a spinner
    // again.
    gui.frame(draw_bar);
    EXPECT_TRUE(app.agent->pending_actions.empty());
    EXPECT_EQ(find_tooltip(), -1.0f) << "the spinner goes with the last action";
}

}  // namespace
}  // namespace velk::app
