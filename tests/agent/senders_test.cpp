/*
 * Checks the HTTP requests an Agent sends against a local server, byte for byte, and where the
 * matching PendingRequest is kept afterwards. A table pairs one send call with the body it has to
 * produce, and one test walks that table twice, first without a ticket and then with one. A
 * request ends up either in a slot owned by the caller or at the back of the agent's
 * pending_actions. Transfers run beside the test thread, so the tests wait for the server's
 * request count or for the reply before relying on either.
 */
#include "agent/agent.h"

#include "support/repaint_counter.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>

namespace velk::agent {
namespace {

using presets::Stateful;

struct SendersFixture : ::testing::Test {
    test::TestAgent server;
    Agent agent;
    std::optional<PendingRequest> field;
    test::RepaintCounter repaints;  // bumped on the network thread

    SendersFixture() {
        agent.host = "127.0.0.1";
        agent.port = server.port();
        // Goes into the request body through conn_str(), where kTreeConn expects 6000; the HTTP
        // connection itself uses agent.port.
        agent.kvb_port = 6000;
        agent.repaint_ctx = repaints.context();
    }

    // The last request the server got, after waiting for `count` in all.
    test::RecordedRequest last(std::size_t count) {
        EXPECT_TRUE(server.wait_for_requests(count));
        auto all = server.requests();
        return all.empty() ? test::RecordedRequest{} : all.back();
    }
};

// The last member is the password. With nullopt its key is left out of the JSON, as kNodeConn
// shows, rather than written as null.
ConnStr node_conn() { return ConnStr{"db-host", 5432, "sales", "velk", std::nullopt}; }
constexpr std::string_view kNodeConn = R"({"host":"db-host","port":5432,"dbname":"sales","user":"velk"})";
constexpr std::string_view kTreeConn = R"({"host":"127.0.0.1","port":6000,"dbname":"velk","user":"velk"})";
const tree::NodeId kGroup{4, 1, 0, tree::NodeType::Group};
const tree::NodeId kHost{12, 4, 0, tree::NodeType::Host};
const tree::NodeId kOther{5, 1, 0, tree::NodeType::Group};
// A node travels as a JSON string that itself holds JSON, so the object has quotes around it and
// escaped quotes inside. In a raw literal the backslashes are bytes of the expected body.
constexpr std::string_view kGroupJson = R"("{\"oid\":4,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"group\"}")";
constexpr std::string_view kHostJson = R"("{\"oid\":12,\"parent_oid\":4,\"instance_oid\":0,\"ty\":\"host\"}")";
constexpr std::string_view kOtherJson = R"("{\"oid\":5,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"group\"}")";

// One row of the table. The body stops before the final brace so that one row serves both passes:
// {"name":"node-tree" becomes {"name":"node-tree"} without a ticket and
// {"name":"node-tree","ticket":"T-1\"x"} with one. The body is joined at run time and owns its
// text, while the string_view members point at literals.
struct Shape {
    std::string_view what;
    std::function<void(Agent&, std::optional<PendingRequest>&)> send;
    std::string body;   // without the closing brace and the ticket
    bool to_field = true;  // else appended to pending_actions
    std::string_view preset;
};

// The lambdas capture nothing; the agent's host and conn_str() are read from the agent passed in
// when a row runs. Key order matters because bytes are compared: send_sql_command puts stateful
// after conn_str, send_sql_query before it.
std::vector<Shape> shapes() {
    using namespace std::string_literals;
    const std::string c(kNodeConn), t(kTreeConn), g(kGroupJson), h(kHostJson), o(kOtherJson);
    return {
        {"send_preset",
         [](Agent& a, auto& f) { a.send_preset("localhost", PresetRequest{"db-list", node_conn()}, f); },
         R"({"name":"db-list","conn_str":)" + c, true, "db-list"},
        {"send_preset with a password",
         [](Agent& a, auto& f) {
             a.send_preset("localhost", PresetRequest{"velk-login", {"h", 1, "velk", "u", "p\"w"}}, f);
         },
         R"({"name":"velk-login","conn_str":{"host":"h","port":1,"dbname":"velk","user":"u","password":"p\"w"})",
         true, "velk-login"},
        {"send_preset_bare", [](Agent& a, auto& f) { a.send_preset_bare("localhost", "node-tree", f); },
         R"({"name":"node-tree")", true, "node-tree"},
        {"send_preset_oid",
         [](Agent& a, auto& f) { a.send_preset_oid("localhost", {"db-info", node_conn(), 42}, f); },
         R"({"name":"db-info","params":{"oid":42},"conn_str":)" + c, true, "db-info"},
        {"send_sql_command",
         [](Agent& a, auto& f) {
             // A new session is written as the plain string "New" and none() as "None", while
             // existing(7) and close(9) become objects with one key that carries the number.
             a.send_sql_command("localhost", {"sql-command", node_conn(), Stateful::fresh(), "vacuum \"t\""}, f);
         },
         R"({"name":"sql-command","conn_str":)" + c + R"(,"stateful":"New","params":{"sql_command":"vacuum \"t\""})",
         true, "sql-command"},
        {"send_sql_query",
         [](Agent& a, auto& f) {
             a.send_sql_query("localhost", {"sql-query", node_conn(), Stateful::existing(7), "select 1", 100}, f);
         },
         R"({"name":"sql-query","stateful":{"Existing":7},"conn_str":)" + c +
             R"(,"params":{"sql_query":"select 1","rows_limit":100})",
         true, "sql-query"},
        {"send_sql_command closing a session",
         [](Agent& a, auto& f) {
             a.send_sql_command("localhost", {"sql-command", node_conn(), Stateful::close(9), "end"}, f);
         },
         R"({"name":"sql-command","conn_str":)" + c + R"(,"stateful":{"Close":9},"params":{"sql_command":"end"})",
         true, "sql-command"},
        {"send_sql_query without a session",
         [](Agent& a, auto& f) {
             a.send_sql_query("localhost", {"sql-query", node_conn(), Stateful::none(), "q", 0}, f);
         },
         R"({"name":"sql-query","stateful":"None","conn_str":)" + c + R"(,"params":{"sql_query":"q","rows_limit":0})",
         true, "sql-query"},
        {"send_backup_create",
         [](Agent& a, auto& f) {
             // The last braces hold the comment and the compression flag. False gives
             // "compress":"" and true, in the next row, gives "--compress", so the key is there in
             // both cases.
             a.send_backup_create(
                 "localhost", PresetRequest::backup_create("backup-full", "/b", "/d", 5432, {"nightly", false}), f);
         },
         R"({"name":"backup-full","params":{"backups_dir":"/b","data_directory":"/d","port":5432,"compress":"",)"
         R"("comment":"nightly"})",
         true, "backup-full"},
        {"send_backup_create compressed",
         [](Agent& a, auto& f) {
             a.send_backup_create(
                 "localhost", PresetRequest::backup_create("backup-incremental", "/b", "/d", 1, {"", true}), f);
         },
         R"({"name":"backup-incremental","params":{"backups_dir":"/b","data_directory":"/d","port":1,)"
         R"("compress":"--compress","comment":""})",
         true, "backup-incremental"},
        {"send_backup_item",
         [](Agent& a, auto& f) {
             a.send_backup_item("localhost", PresetRequest::backup_item("backup-remove", "/b", "S1"), f);
         },
         R"({"name":"backup-remove","params":{"backups_dir":"/b","backup_id":"S1"})", true, "backup-remove"},
        {"send_backup_dir",
         [](Agent& a, auto& f) { a.send_backup_dir("localhost", {"backup-list", "/b"}, f); },
         R"({"name":"backup-list","params":{"backups_dir":"/b"})", true, "backup-list"},
        {"send_log_from_file",
         [](Agent& a, auto& f) {
             a.send_log_from_file("localhost", PresetRequest::log_from_file("/log/x.log", "t1", "t2", 500), f);
         },
         R"({"name":"log-from-file","params":{"timestamp1":"t1","timestamp2":"t2","log_path":"/log/x.log",)"
         R"("show_log_rows":500})",
         true, "log-from-file"},
        {"send_explain_analyze",
         [](Agent& a, auto& f) {
             // The flags are positional and all bool, so a changed member order would still
             // compile. Here they read costs on, verbose off, summary on, sett on, analyze on,
             // buffers off, wal on, timing off. The port is a number here but the text "80" in the
             // body.
             presets::ExplainOptions o{80, "sales", "select 1", true, false, true, true, true, false, true, false};
             a.send_explain_analyze("localhost", PresetRequest::explain_analyze(o), f);
         },
         R"({"name":"explain-analyze","params":{"port_par":"80","dbname_par":"sales","sql_query":"select 1",)"
         R"("use_costs":"on","use_verbose":"off","use_summary":"on","use_sett":"on","use_analyze":"on",)"
         R"("use_buffers":"off","use_wal":"on","use_timing":"off"})",
         true, "explain-analyze"},
        {"send_explain_analyze without analyze",
         [](Agent& a, auto& f) {
             // The last three flags are true, yet buffers, wal and timing go out as off, because
             // analyze, the fifth flag, is false. In the row above, with analyze on, wal stays on.
             presets::ExplainOptions o{5432, "db", "", false, false, false, false, false, true, true, true};
             a.send_explain_analyze("localhost", PresetRequest::explain_analyze(o), f);
         },
         R"({"name":"explain-analyze","params":{"port_par":"5432","dbname_par":"db","sql_query":"",)"
         R"("use_costs":"off","use_verbose":"off","use_summary":"off","use_sett":"off","use_analyze":"off",)"
         R"("use_buffers":"off","use_wal":"off","use_timing":"off"})",
         true, "explain-analyze"},
        {"send_node_tree_upd",
         [](Agent& a, auto& f) {
             // Sent to a.host, unlike the other slot rows, which is why the expected Host header
             // treats this preset apart. The nullopt at the end is written as the string "{}", not
             // left out.
             a.send_node_tree_upd(a.host, PresetRequest::node_tree_upd(a.conn_str(), kHost, "db1", "main", std::nullopt),
                                  f);
         },
         R"({"name":"node-tree-upd","conn_str":)" + t + R"(,"params":{"current":)" + h +
             R"(,"name":"db1","comment":"main","info":"{}"})",
         true, "node-tree-upd"},
        {"send_preset_params",
         [](Agent& a, auto& f) { a.send_preset_params("localhost", "obj-depend-list", a.conn_str(), R"({"obj_oid":7})", f); },
         R"({"name":"obj-depend-list","conn_str":)" + t + R"(,"params":{"obj_oid":7})", true, "obj-depend-list"},
        {"push_preset_params",
         [](Agent& a, auto&) { a.push_preset_params(a.host, "node-tree-unset-cluster", a.conn_str(), R"({"instance":"x"})"); },
         R"({"name":"node-tree-unset-cluster","conn_str":)" + t + R"(,"params":{"instance":"x"})", false,
         "node-tree-unset-cluster"},
        {"send_node_tree_new",
         [](Agent& a, auto&) { a.send_node_tree_new(PresetRequest::node_tree_new(a.conn_str(), tree::NodeType::Host, kGroup)); },
         R"({"name":"node-tree-new","conn_str":)" + t + R"(,"params":{"ty":"host","parent":)" + g + "}", false,
         "node-tree-new"},
        {"send_node_tree_del",
         [](Agent& a, auto&) { a.send_node_tree_del(PresetRequest::node_tree_del(a.conn_str(), kHost, kGroup)); },
         R"({"name":"node-tree-del","conn_str":)" + t + R"(,"params":{"current":)" + h + R"(,"parent":)" + g + "}",
         false, "node-tree-del"},
        {"send_node_tree_move",
         [](Agent& a, auto&) {
             a.send_node_tree_move(PresetRequest::node_tree_move(a.conn_str(), kHost, kGroup, kOther));
         },
         R"({"name":"node-tree-move","conn_str":)" + t + R"(,"params":{"current":)" + h + R"(,"old_parent":)" + g +
             R"(,"new_parent":)" + o + "}",
         false, "node-tree-move"},
    };
}

TEST_F(SendersFixture, EveryShapeGoesOutByteForByteWithTheTicketLastOnlyWhenHeld) {
    std::size_t sent = 0;
    // The second ticket contains a quote, so that pass checks escaping as well: T-1"x has to
    // arrive as T-1\"x.
    for (const std::string ticket : {"", "T-1\"x"}) {
        agent.ticket = ticket;
        for (const Shape& shape : shapes()) {
            SCOPED_TRACE(std::string(shape.what) + (ticket.empty() ? " without ticket" : " with ticket"));
            // Emptied so that a request left by the row before cannot pass for this row's when a
            // sender stores nothing.
            field.reset();
            // The queue is not emptied, so its size before the send tells whether exactly one
            // entry was added.
            const std::size_t actions = agent.pending_actions.size();
            shape.send(agent, field);
            const auto req = last(++sent);
            const std::string expected =
                shape.body + (ticket.empty() ? "" : R"(,"ticket":"T-1\"x")") + "}";
            EXPECT_EQ(req.body, expected);
            EXPECT_EQ(req.method, "POST");
            EXPECT_EQ(req.path, "/run-preset");
            // Tree actions address the Agent's host, the others the caller's.
            const std::string host = shape.to_field && shape.preset != "node-tree-upd" ? "localhost" : "127.0.0.1";
            // The whole head is compared, so header order and the closing blank line count too.
            // Content-Length is in bytes: {"name":"node-tree"} is 20, and the 18 bytes of
            // ,"ticket":"T-1\"x" make it 38.
            EXPECT_EQ(req.raw_head, "POST /run-preset HTTP/1.1\r\nHost: " + host + ":" +
                                        std::to_string(server.port()) +
                                        "\r\nAccept: */*\r\nContent-type: application/json\r\nContent-Length: " +
                                        std::to_string(expected.size()) + "\r\n\r\n");
            // Null covers both ways to miss: an empty slot, or a queue that did not grow by
            // exactly one. The assertion below then ends the test before anything reads through
            // the pointer.
            PendingRequest* pending = shape.to_field ? (field ? &*field : nullptr)
                                                     : (agent.pending_actions.size() == actions + 1
                                                            ? &agent.pending_actions.back()
                                                            : nullptr);
            ASSERT_NE(pending, nullptr);
            EXPECT_EQ(pending->name, shape.preset);
            EXPECT_EQ(pending->method, 1);
            EXPECT_FALSE(pending->error);
            // Waiting for the reply keeps the next row from resetting the slot while this transfer
            // is still under way.
            EXPECT_NE(test::wait_for_reply(*pending), nullptr);
        }
    }
}

TEST_F(SendersFixture, AgentStatusNeverCarriesTheTicket) {
    agent.ticket = "secret-ticket";
    net::RepaintContext repaint = repaints.context();
    agent.send_agent_status(repaint, "localhost");
    const auto req = last(1);
    EXPECT_EQ(req.body, R"({"name":"velk-agent-status"})");
    EXPECT_NE(req.raw_head.find("Host: localhost:"), std::string::npos);
    AgentStatus& entry = agent.status_requests.at("localhost");
    ASSERT_TRUE(entry.request);
    EXPECT_EQ(entry.request->name, "velk-agent-status");
    ASSERT_NE(test::wait_for_reply(*entry.request), nullptr);
    // The wake-up follows the value into the slot.
    EXPECT_TRUE(test::wait_until([&] { return repaints.load() >= 1; }));
}

// Looks at the queue right after the calls, with no wait, so both senders have to append before
// they return, whichever reply comes first.
TEST_F(SendersFixture, TreeActionsQueueInOrderSent) {
    agent.send_node_tree_new(PresetRequest::node_tree_new(agent.conn_str(), tree::NodeType::Group, kGroup));
    agent.send_node_tree_del(PresetRequest::node_tree_del(agent.conn_str(), kHost, kGroup));
    ASSERT_EQ(agent.pending_actions.size(), 2u);
    EXPECT_EQ(agent.pending_actions[0].name, "node-tree-new");
    EXPECT_EQ(agent.pending_actions[1].name, "node-tree-del");
}

// Forces one order of events: the first request reaches the server and its reply is held back, the
// second goes into the same slot and is answered, and only then is the first reply let go.
TEST_F(SendersFixture, ReplacingAPendingRequestDiscardsTheEarlierReply) {
    test::FixtureReply slow{200, "OK", R"({"result_code":0,"output":"first"})"};
    slow.gate = std::make_shared<test::ReplyGate>();
    server.on_preset("slow", slow);
    server.on_preset("fast", {200, "OK", R"({"result_code":0,"output":"second"})"});
    agent.send_preset("127.0.0.1", PresetRequest{"slow", node_conn()}, field);
    // Without this wait the second send might replace the first before it had reached the server,
    // leaving no late reply to discard.
    ASSERT_TRUE(server.wait_for_requests(1));
    agent.send_preset("127.0.0.1", PresetRequest{"fast", node_conn()}, field);
    ASSERT_EQ(field->name, "fast");
    const net::Reply* reply = test::wait_for_reply(*field);
    ASSERT_NE(reply, nullptr);
    ASSERT_TRUE(reply->has_value());
    EXPECT_EQ(*(*reply)->text, R"({"result_code":0,"output":"second"})");
    // Once the slow reply has come and gone, the field still holds the second.
    slow.gate->open();
    // Without waiting for the transfers to end, the last check could pass merely because the first
    // reply had not arrived yet.
    ASSERT_TRUE(test::wait_for_transfers_done());
    EXPECT_EQ(*(*field->poll())->text, R"({"result_code":0,"output":"second"})");
}

}  // namespace
}  // namespace velk::agent
