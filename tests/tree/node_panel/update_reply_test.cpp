/*
 * Follows a record update from the edit button to the stored result, without drawing anything. A
 * first press opens an edit, a second sends it to a local test server, and polling the slot either
 * stores the confirmed record and ends the edit or reports a failure that stays beside the edit.
 * The fixture records error logs through the global observer, so a test can check both what is
 * shown and what is logged. Further tests cover how a refresh drops edits, how a host passes a
 * refresh on to its instances, and when a selection triggers the first load.
 */
#include "tree/node_panel/update_reply.h"

#include "agent/decode.h"
#include "text/unescape.h"
#include "log/log.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "tree/host/host.h"
#include "tree/node_panel/header_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::tree::node_panel {
namespace {

using State = UpdateIndicator::State;

// Owns copies of the strings, so an entry stays readable after the observer call that produced it.
struct Logged {
    std::string target;
    std::string message;
};

// A node that counts what the header strip asks of it.
struct Probe : Node {
    using Node::Node;
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};

// Holds a configured agent, one group node and the error records logged while a test runs.
struct UpdateFixture : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Probe> node;
    std::vector<Logged> logged;
    std::function<void(const log::Record&)> previous;

    UpdateFixture() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        // This port goes into the connection part of the request body, while the test server's own
        // port is the one the request is sent to.
        agent->kvb_port = 6000;
        agent->ticket = "t1";
        // Starts closed with a ticket set, so a test can see whether a reply ended the session.
        agent->login_open = false;
        node = std::make_shared<Probe>(NodeHeader(NodeId{7, 1, 0, NodeType::Group}, "old", "old comment",
                                                  net::make_address("127.0.0.1", server.port()), agent));
        // Keeps records of level error and ignores the rest, so an empty list means that no error
        // was logged, not that nothing was.
        previous = log::set_observer([this](const log::Record& r) {
            if (r.level == log::Level::error) logged.push_back({std::string(r.target), std::string(r.message)});
        });
    }
    // The observer captures this fixture and is global, so it has to be replaced before the
    // fixture goes away; otherwise the next log call would use a dangling pointer.
    ~UpdateFixture() override { log::set_observer(previous); }

    // Edits, applies and waits until the reply is in the slot.
    void apply(const std::string& name) {
        // Expects that no edit is open. With one open, this call would already send the request,
        // before the new name is set.
        edit_or_apply(*node);
        node->header_mut().info.edit().name = name;
        edit_or_apply(*node);
        // A fatal assertion in a helper leaves the helper and not the test, so the calling test
        // continues after a failure here.
        ASSERT_TRUE(node->header().promise_update_info);
        ASSERT_NE(test::wait_for_reply(*node->header_mut().promise_update_info), nullptr);
    }
    const HeaderInfo& stored() const { return node->header().info.stored(); }
};

TEST_F(UpdateFixture, SendsTheCurrentValuesWithEmptyInfoAndAppliesTheConfirmedRecord) {
    server.on_preset("node-tree-upd",
                     {200, "OK", R"({"result_code":0,"output":{"name":"agent name","comment":"agent comment"}})"});
    apply("typed");
    const auto requests = server.requests();
    // One request for two presses: opening the edit sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    // Compares the whole body, so the order of the keys matters too. The node id travels as JSON
    // text inside a JSON string, which is why its quotes are escaped, and the untouched comment is
    // sent along with the typed name.
    EXPECT_EQ(requests[0].body,
              R"({"name":"node-tree-upd","conn_str":{"host":"127.0.0.1","port":6000,"dbname":"velk","user":"velk"},)"
              R"("params":{"current":"{\"oid\":7,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"group\"}",)"
              R"("name":"typed","comment":"old comment","info":"{}"},"ticket":"t1"})");

    EXPECT_EQ(poll_update_reply(*node).state, State::None);
    // The agent's answer wins over what was typed: "typed" was sent, but "agent name" is stored.
    EXPECT_EQ(stored().name, "agent name");
    EXPECT_EQ(stored().comment, "agent comment");
    EXPECT_FALSE(node->header().info.is_editing());
    EXPECT_FALSE(node->header().promise_update_info);
    EXPECT_TRUE(logged.empty());
}

TEST_F(UpdateFixture, PendingUntilTheReplyArrivesThenAppliedEvenAfterARevert) {
    server.on_preset("node-tree-upd",
                     {200, "OK", R"({"result_code":0,"output":{"name":"late"}})", "application/json",
                      std::chrono::milliseconds(300)});
    // Opens an edit and applies it unchanged. The poll that follows must run within the 300 ms
    // delay to see the pending state.
    edit_or_apply(*node);
    edit_or_apply(*node);
    const UpdateIndicator pending = poll_update_reply(*node);
    EXPECT_EQ(pending.state, State::Pending);
    EXPECT_EQ(pending.name, "node-tree-upd");
    refresh_and_revert(*node);  // does not withdraw the update
    EXPECT_FALSE(node->header().info.is_editing());
    ASSERT_TRUE(node->header().promise_update_info);
    ASSERT_NE(test::wait_for_reply(*node->header_mut().promise_update_info), nullptr);
    EXPECT_EQ(poll_update_reply(*node).state, State::None);
    EXPECT_EQ(stored().name, "late");
}

// Empty strings relax the checks: without a first detail any non-empty text passes, without a kept
// detail later frames must repeat the first one, and without a log text only the target is
// compared.
struct FailureCase {
    const char* what;
    test::FixtureReply reply;
    State first;                 // what the frame of arrival shows
    std::string first_detail;    // its hover detail
    std::string kept_detail;     // what later frames show
    std::string node_log;        // the record under velk::tree::node
};

TEST_F(UpdateFixture, FailuresStayShownBesideTheEditUntilTheNextApplyOrRevert) {
    // Status 201 and 204 count as failures although HTTP calls them successes. A result code must
    // be an integer that fits a signed 64-bit value: 0.0 is refused, and so is
    // 9223372036854775808, which is one above the largest.
    const std::vector<FailureCase> cases{
        {"status 201", {201, "\"Created\"", R"({"x":"a\"b"})"}, State::HttpFailed, "Created", "Created",
         "node-tree-upd -> get_update_info - 201"},
        {"status 204", {204, "No Content", ""}, State::HttpFailed, "No Content", "No Content",
         "node-tree-upd -> get_update_info - 204"},
        {"float result code", {200, "OK", R"({"result_code":0.0,"output":{"name":"x"}})"}, State::Failed,
         "No result code", "No result code", "node-tree-upd -> No result code"},
        {"result code beyond 64 bits", {200, "OK", R"({"result_code":9223372036854775808})"}, State::Failed,
         "No result code", "No result code", "node-tree-upd -> No result code"},
        {"not an object", {200, "OK", "[0]"}, State::Failed, "No result code", "No result code",
         "node-tree-upd -> No result code"},
        {"body not UTF-8", {200, "OK", "{\"result_code\":0,\"output\":\"\xff\"}"}, State::Failed,
         std::string(agent::kNotUtf8), std::string(agent::kNotUtf8),
         "node-tree-upd -> " + std::string(agent::kNotUtf8)},
        {"output not a record", {200, "OK", R"({"result_code":0,"output":{"comment":"no name"}})"}, State::Failed,
         "", "", ""},
        {"no output", {200, "OK", R"({"result_code":0})"}, State::Failed, "", "", ""},
        {"not JSON", {200, "OK", "<html>"}, State::Failed, "", "", ""},
    };
    // All cases share one node and agent, so each has to end with the revert at the bottom.
    // Without it the next apply() would meet an open edit.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        server.on_preset("node-tree-upd", c.reply);
        apply("typed");
        const UpdateIndicator first = poll_update_reply(*node);
        EXPECT_EQ(first.state, c.first);
        if (!c.first_detail.empty()) {
            EXPECT_EQ(first.detail, c.first_detail);
        }
        EXPECT_FALSE(first.detail.empty());
        const UpdateIndicator later = poll_update_reply(*node);
        // An HTTP failure is reported as such just once; from the second poll on it appears as a
        // plain failure.
        EXPECT_EQ(later.state, State::Failed);
        EXPECT_EQ(later.detail, c.kept_detail.empty() ? first.detail : c.kept_detail);
        // The edit and the stored record are untouched.
        EXPECT_EQ(stored().name, "old");
        ASSERT_TRUE(node->header().info.is_editing());
        EXPECT_EQ(node->header().info.current().name, "typed");
        // Logged once, in the frame of arrival, under the node's target.
        ASSERT_FALSE(logged.empty());
        // Looks at the last error of the arrival poll, since other records may come before it.
        EXPECT_EQ(logged.back().target, "velk::tree::node");
        if (!c.node_log.empty()) {
            EXPECT_EQ(logged.back().message, c.node_log);
        }
        const std::size_t records = logged.size();
        poll_update_reply(*node);
        EXPECT_EQ(logged.size(), records);
        // A revert ends the failure together with the edit.
        refresh_and_revert(*node);
        EXPECT_EQ(poll_update_reply(*node).state, State::None);
        EXPECT_FALSE(node->header().info.is_editing());
    }
    // None of these failures ends the session: the login stays closed and the ticket is kept.
    EXPECT_FALSE(agent->login_open);
    EXPECT_EQ(agent->ticket, "t1");
}

TEST_F(UpdateFixture, HttpFailureTooltipCarriesTheUnescapedBody) {
    // In the raw literal the backslash and the n are two characters inside a JSON string. The
    // expected body has a real line break in their place and no surrounding quotes.
    server.on_preset("node-tree-upd", {500, "Server Error", R"("line\none")"});
    apply("typed");
    const UpdateIndicator first = poll_update_reply(*node);
    ASSERT_EQ(first.state, State::HttpFailed);
    EXPECT_EQ(first.body, std::optional<std::string>("line\none"));
}

TEST_F(UpdateFixture, NonZeroResultCodeEndsTheSessionAndKeepsTheFailureUntilTheNextApply) {
    // The output is escaped twice. Decoding the reply gives a text that is itself a quoted JSON
    // string, and unescaping that gives: no "such" node. The indicator puts the result code in
    // front of it, as "3: ".
    server.on_preset("node-tree-upd", {200, "OK", R"({"result_code":3,"output":"\"no \\\"such\\\" node\""})"});
    apply("typed");
    const UpdateIndicator first = poll_update_reply(*node);
    EXPECT_EQ(first.state, State::Failed);
    EXPECT_EQ(first.detail, "3: no \"such\" node");
    // Unlike the failures above, a non-zero result code opens the login, clears the ticket and
    // queues a message with the code.
    EXPECT_TRUE(agent->login_open);
    EXPECT_TRUE(agent->ticket.empty());
    ASSERT_EQ(agent->messages.size(), 1u);
    EXPECT_EQ(agent->messages[0], (agent::Message{"no \"such\" node", 3}));
    EXPECT_EQ(poll_update_reply(*node).state, State::Failed);
    EXPECT_EQ(node->header().info.current().name, "typed");

    // Applying again replaces the recorded failure with the new request.
    server.on_preset("node-tree-upd", {200, "OK", R"({"result_code":0,"output":{"name":"done"}})"});
    // One call is enough here, because the failure left the edit open and the press therefore
    // applies it.
    edit_or_apply(*node);
    ASSERT_TRUE(node->header().promise_update_info);
    EXPECT_FALSE(node->header().promise_update_info->error);
    ASSERT_NE(test::wait_for_reply(*node->header_mut().promise_update_info), nullptr);
    EXPECT_EQ(poll_update_reply(*node).state, State::None);
    EXPECT_EQ(stored().name, "done");
}

TEST_F(UpdateFixture, TransportFailureShowsTheTextAsReceivedThenTheUnescapedOne) {
    server.on_preset("node-tree-upd", {200, "OK", "", "application/json", {}, true});
    apply("typed");
    const UpdateIndicator first = poll_update_reply(*node);
    ASSERT_EQ(first.state, State::Failed);
    ASSERT_TRUE(node->header().promise_update_info->error);
    // The slot keeps the unescaped text while the first indicator and the log carry the raw one,
    // so later polls, which read the slot, may show a different wording.
    EXPECT_EQ(*node->header().promise_update_info->error, text::unescape_output(first.detail));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "node-tree-upd -> " + first.detail);
    EXPECT_EQ(poll_update_reply(*node).detail, *node->header().promise_update_info->error);
}

TEST(HeaderActions, EditStartsFromTheStoredRecordAndRefreshRevertsAfterRefreshing) {
    auto agent = std::make_shared<agent::Agent>();
    Probe node(NodeHeader(NodeId{3, 0, 0, NodeType::Group}, "n", "c", net::make_address(), agent));
    // Fills a field that the constructor call leaves out, so the comparison below also shows that
    // the edit copies it.
    node.header_mut().info.stored_mut().custom_info = R"({"k":1})";
    edit_or_apply(node);
    ASSERT_TRUE(node.header().info.is_editing());
    EXPECT_EQ(node.header().info.current(), node.header().info.stored());
    EXPECT_FALSE(node.header().promise_update_info);  // starting sends nothing
    // Changes the edit's copy. The stored comment must still be "c" after the revert.
    node.header_mut().info.edit().comment.clear();
    refresh_and_revert(node);
    EXPECT_EQ(node.refreshes, 1);
    EXPECT_FALSE(node.header().info.is_editing());
    EXPECT_EQ(node.header().info.stored().comment, "c");
}

TEST(HeaderActions, HostRefreshRefreshesEachInstanceAndDropsTheRecordEdit) {
    auto agent = std::make_shared<agent::Agent>();
    host::Host host(NodeHeader(NodeId{5, 0, 0, NodeType::Host}, "h", "", net::make_address(), agent),
                    host::HostInfo{"db1", 8080, "linux"});
    // Keeps the instances as probes, so their refresh counts can be read after the host has passed
    // the refresh on.
    std::vector<std::shared_ptr<Probe>> instances;
    for (std::uint64_t oid : {11, 12}) {
        instances.push_back(std::make_shared<Probe>(
            NodeHeader(NodeId{oid, 5, oid, NodeType::Instance}, "i", "", net::make_address(), agent)));
        host.header_mut().children.push_back(instances.back());
    }
    // A host has two separate edits, one on its own record and one on its header. Both are opened
    // here, and a single refresh has to drop both.
    host.info.edit().os = "edited";
    edit_or_apply(host);
    refresh_and_revert(host);
    for (const auto& instance : instances) EXPECT_EQ(instance->refreshes, 1);
    EXPECT_FALSE(host.info.is_editing());
    EXPECT_FALSE(host.header().info.is_editing());
}

TEST(FirstShow, RunsOncePerSelection) {
    auto agent = std::make_shared<agent::Agent>();
    Probe node(NodeHeader(NodeId{3, 0, 0, NodeType::Folder}, "n", "", net::make_address(), agent));
    // Three calls in a row stand for three frames of one selection; the first one refreshes and
    // marks the node, the others find the mark.
    for (int i = 0; i < 3; ++i) run_first_show(node);
    EXPECT_EQ(node.refreshes, 1);
    // Clearing the mark is what selecting the node again amounts to, so the next call loads once
    // more.
    node.reset_init();
    run_first_show(node);
    EXPECT_EQ(node.refreshes, 2);
    node.reset_init();
    node.header().opened = true;  // an expanded node was loaded by its row
    run_first_show(node);
    EXPECT_EQ(node.refreshes, 2);
}

}  // namespace
}  // namespace velk::tree::node_panel
