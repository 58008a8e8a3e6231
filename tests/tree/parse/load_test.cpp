/*
 * Checks what a frame does with the tree request that is under way. Most tests put an answered or
 * waiting request into the tree, call take_tree_reply as a frame would, and read the returned
 * state, its texts and the flag that says whether to draw the rows. A good reply replaces the
 * tree; a failed one leaves it alone and is reported again on later frames. The last two tests go
 * further out: one sends real requests to a local server, the other draws get_tree in a window.
 */
#include "tree/parse/load.h"

#include "support/repaint_counter.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/parse/get_tree.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace velk::tree::parse {
namespace {

using State = TreeLoad::State;
using testing::answered;
using testing::envelope;
using testing::http_reply;

constexpr std::string_view kOneGroup =
    R"([{"id":0,"name":"root","node_type":"root","recursion_level":0},
        {"id":1,"parent_id":0,"name":"g","node_type":"group","recursion_level":1}])";

struct Load : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    test::RepaintCounter repaints;

    // Asks for a redraw go to the counter, which lets a test check how many a reply caused.
    Load() { agent->repaint_ctx = repaints.context(); }

    // Puts in a request that already has its answer, in place of any earlier one, so the next
    // take_tree_reply sees the result without network or waiting.
    void reply(net::Reply r) { tree.tree_request = answered("node-tree", std::move(r)); }
    // A tree that a failing reply must leave alone.
    void build_one_group() {
        reply(http_reply(200, envelope(kOneGroup)));
        ASSERT_EQ(take_tree_reply(tree).state, State::Idle);
        ASSERT_EQ(tree.root->name(), "root");
    }
};

TEST_F(Load, NothingAskedDrawsNothingAndPendingShowsTheSpinner) {
    EXPECT_EQ(take_tree_reply(tree).state, State::Idle);
    auto w = testing::waiting("node-tree");
    tree.tree_request = std::move(w.request);
    const TreeLoad load = take_tree_reply(tree);
    EXPECT_EQ(load.state, State::Pending);
    EXPECT_EQ(load.name, "node-tree");
    EXPECT_TRUE(load.rows);
}

TEST_F(Load, GoodReplyReplacesTheTreeAtOnce) {
    tree.select_node(tree.root);
    reply(http_reply(200, envelope(kOneGroup)));
    // A single call takes the reply, builds the tree, clears the request and asks for one redraw.
    // Success has no state of its own: it returns Idle, as when nothing was asked.
    const TreeLoad load = take_tree_reply(tree);
    EXPECT_EQ(load.state, State::Idle);
    EXPECT_TRUE(load.rows);
    EXPECT_FALSE(tree.tree_request);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(tree.root->name(), "root");
    EXPECT_TRUE(tree.root->is_init());
    EXPECT_EQ(tree.root->hosts.size(), 1u);
}

TEST_F(Load, EmptyOutputGivesABareTreeThatRerunsTheStartUpWork) {
    build_one_group();
    // An empty list is still a good reply, so unlike a failure it replaces the tree built above.
    reply(http_reply(200, envelope("[]")));
    take_tree_reply(tree);
    EXPECT_TRUE(tree.root->hosts.empty());
    EXPECT_FALSE(tree.root->is_init());
}

TEST_F(Load, TransportFailureStaysAndHidesTheRowsAfterItsFirstFrame) {
    testing::LogCapture log("error");
    build_one_group();
    // In a raw string the backslashes are part of the text. The first frame and the log keep them,
    // while later frames show plain quotes.
    reply(std::unexpected(std::string(R"(Failed to connect \"db\" now)")));
    TreeLoad load = take_tree_reply(tree);
    EXPECT_EQ(load.state, State::Failed);
    EXPECT_EQ(load.detail, R"(Failed to connect \"db\" now)") << "the first frame shows it as received";
    EXPECT_TRUE(load.rows);
    // Two more frames show that the failure is stable: same state, same text, rows still hidden,
    // and no further line in the log.
    for (int frame = 0; frame < 2; ++frame) {
        load = take_tree_reply(tree);
        EXPECT_EQ(load.state, State::Failed);
        EXPECT_EQ(load.detail, R"(Failed to connect "db" now)");
        EXPECT_FALSE(load.rows);
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{R"(velk::tree node-tree -> Failed to connect \"db\" now)"}));
    EXPECT_EQ(tree.root->name(), "root");
}

TEST_F(Load, HttpFailureShowsStatusAndBodyLinesThenKeepsTheStatus) {
    testing::LogCapture log("error");
    build_one_group();
    // The body is a JSON string, so it is shown without its outer quotes and with the inner
    // escapes resolved.
    reply(http_reply(404, R"("no \"tree\" here")", "Not Found"));
    TreeLoad load = take_tree_reply(tree);
    EXPECT_EQ(load.state, State::HttpFailed);
    EXPECT_EQ(load.name, "node-tree");
    EXPECT_EQ(load.detail, "Not Found");
    EXPECT_EQ(load.body, R"(no "tree" here)");
    EXPECT_TRUE(load.rows);
    load = take_tree_reply(tree);
    // The detailed state lasts for one frame. After that the failure looks like a transport
    // failure, with only the status text left.
    EXPECT_EQ(load.state, State::Failed);
    EXPECT_EQ(load.detail, "Not Found");
    EXPECT_FALSE(load.rows);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"velk::tree node-tree -> get_tree - 404"}));

    // A new reply starts over with its own first frame, whatever failure was being shown before.
    reply(http_reply(500, "", "Internal Server Error"));
    EXPECT_FALSE(take_tree_reply(tree).body) << "an empty body adds no line";
}

TEST_F(Load, RepliesThatDoNotDecodeKeepTheTreeAndTheirError) {
    struct Case {
        std::string body;
        std::string error;
    };
    // The second member is a piece of text to find in the error, not the whole message. In the
    // last row the JSON itself is complete and only the stray byte 0xff, never valid in UTF-8,
    // spoils it; it sits in a literal of its own because a raw string would not turn the escape
    // into a byte.
    const std::vector<Case> cases = {
        {envelope(R"([{"id":1,"name":"g","node_type":"group"}])"), "missing field `recursion_level`"},
        {envelope(R"([{"id":-1,"name":"g","node_type":"group","recursion_level":0}])"), "-1"},
        {envelope(R"("[]")"), "invalid type"},
        {R"({"output":[]})", "No result code"},
        {"not json", ""},
        {std::string(R"({"result_code":0,"output":[]})") + "\xff", "reply body is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        testing::LogCapture log("error");
        build_one_group();
        // Comparing the pointer, not just the name, shows that the old tree was kept and not built
        // again with equal content.
        const auto root = tree.root;
        reply(http_reply(200, c.body));
        TreeLoad load = take_tree_reply(tree);
        EXPECT_EQ(tree.root, root) << c.body;
        EXPECT_EQ(load.state, State::DecodeFailed) << c.body;
        EXPECT_NE(std::string(load.detail).find(c.error), std::string::npos) << load.detail;
        EXPECT_TRUE(load.rows);
        // The request is already gone while the failure still shows on the next frame, so that
        // state has to come from tree_error.
        EXPECT_FALSE(tree.tree_request);
        // One line comes from the agent's decoder and one from the tree. The good reply taken
        // inside build_one_group is captured as well and must add none.
        ASSERT_EQ(log.lines().size(), 2u) << c.body;
        EXPECT_TRUE(log.lines()[0].starts_with("velk::agent std::vector<velk::tree::parse::ParsedElement>: parse error: "))
            << log.lines()[0];
        EXPECT_TRUE(log.lines()[1].starts_with("velk::tree node-tree -> ")) << log.lines()[1];

        EXPECT_EQ(take_tree_reply(tree).state, State::DecodeFailed) << "shown until the next request";
        tree.tree_error.reset();  // what the next request does
        EXPECT_EQ(take_tree_reply(tree).state, State::Idle);
    }
}

TEST_F(Load, NonZeroCodeEndsTheSessionAndKeepsTheTree) {
    testing::LogCapture log("error");
    build_one_group();
    agent->ticket = "t";
    // Set to known values first, so that the empty ticket and the open login afterwards are the
    // work of this reply.
    agent->login_open = false;
    // The output is JSON text holding a string, so its quotes are removed: the message becomes
    // "expired" with code 3, and the detail "3: expired".
    reply(http_reply(200, R"({"result_code":3,"output":"\"expired\""})"));
    const TreeLoad load = take_tree_reply(tree);
    EXPECT_EQ(load.state, State::DecodeFailed);
    EXPECT_EQ(load.detail, "3: expired");
    EXPECT_TRUE(agent->ticket.empty());
    EXPECT_TRUE(agent->login_open);
    EXPECT_EQ(agent->messages, (std::vector<agent::Message>{{"expired", 3}}));
    EXPECT_EQ(tree.root->name(), "root");
}

TEST_F(Load, OnlyTheReplyOfTheLastRequestIsTaken) {
    test::TestAgent server;
    agent->host = "127.0.0.1";
    agent->port = server.port();
    int seen = 0;
    // Holds back the second reply until it is opened, so the test can look at the tree while only
    // the first has been answered.
    const auto second = std::make_shared<test::ReplyGate>();
    server.set_handler([&](const test::RecordedRequest&) -> std::optional<test::FixtureReply> {
        const bool first = seen++ == 0;
        test::FixtureReply r;
        r.body = envelope(first ? R"([{"id":0,"name":"first","node_type":"root","recursion_level":0}])"
                                : R"([{"id":0,"name":"second","node_type":"root","recursion_level":0}])");
        if (!first) r.gate = second;
        return r;
    });
    tree.request_tree();
    // Waiting here fixes the order in which the handler sees the requests, and with it which of
    // them gets the "first" body.
    ASSERT_TRUE(server.wait_for_requests(1));
    tree.request_tree();
    ASSERT_TRUE(server.wait_for_requests(2));
    // Even if the first answer has arrived by now, the tree's request is the second one, which is
    // still held at the gate.
    take_tree_reply(tree);
    ASSERT_TRUE(tree.tree_request) << "the first reply is not taken";
    second->open();
    // The limit makes a lost reply fail the name check below instead of hanging the test.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tree.tree_request && std::chrono::steady_clock::now() < limit) {
        take_tree_reply(tree);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(tree.root->name(), "second");
}

TEST_F(Load, GetTreeDrawsEveryStateWithServerTextAsIs) {
    test::GuiHarness gui;
    bool rows = false;
    ImVec2 icon{};
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ui::Window w("##tree");
        rows = get_tree(tree);
        // The item drawn last by get_tree is the status icon when there is one; its corner tells
        // the test where to put the mouse.
        icon = ImGui::GetItemRectMin();
    };
    // ImGui keeps a tooltip's window after it closes, so finding it is not enough: Active says
    // whether it is being shown now.
    const auto tooltip_shown = [] {
        ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
        return tip && tip->Active;
    };
    gui.frame(draw);
    EXPECT_TRUE(rows);

    auto w = testing::waiting("node-tree");
    tree.tree_request = std::move(w.request);
    gui.frame(draw);
    EXPECT_TRUE(rows);
    gui.move_mouse({icon.x + 2, icon.y + 2});
    // More than one frame, so that ImGui can notice the new mouse position and then show the
    // tooltip.
    gui.frames(2, draw);
    EXPECT_TRUE(tooltip_shown()) << "the spinner names the request";

    // Server text with format and ID characters is drawn as it is.
    reply(std::unexpected(std::string("%s %n {} ## ###x \xff")));
    // The first of these frames takes the failure and still draws the rows; the later ones hide
    // them. The mouse has not moved, so the icon's tooltip shows the error text.
    gui.frames(3, draw);
    EXPECT_FALSE(rows);
    EXPECT_TRUE(tooltip_shown());

    reply(http_reply(502, "%s{}", "Bad %s Gateway"));
    gui.frame(draw);
    EXPECT_TRUE(rows) << "the frame that takes the failure still shows the rows";
    EXPECT_TRUE(tooltip_shown());
    gui.frame(draw);
    EXPECT_FALSE(rows);
}

}  // namespace
}  // namespace velk::tree::parse
