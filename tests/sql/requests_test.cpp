/*
 * Sends SQL queries and commands to a test agent over the wire and compares the request bodies as
 * exact text, so the order of the keys counts. Replies preset on that server come back into the
 * response entry, which is polled as the interface would poll it in its frames. Requests and
 * entries share a state cell that goes from New to Existing to Close: single queries get one each,
 * while a session has one for its requests. A request sent before the previous reply is handled
 * would carry the old state, so the tests settle the entry first where that matters.
 */
#include "sql/requests.h"

#include "support/repaint_counter.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velk::sql {
namespace {

using response::ReplyPoll;
using response::Stateful;

constexpr std::string_view kConn = R"("conn_str":{"host":"127.0.0.1","port":5433,"dbname":"sales","user":"anna"})";

struct SqlWire : ::testing::Test {
    test::TestAgent server;
    test::RepaintCounter repaints;
    // Made before the panel, which takes it in its initialiser; members are set up in the order
    // they are declared. The constructor fills the agent in later, and the panel sees that through
    // the shared handle.
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    SqlPanel panel{agent, net::make_address("127.0.0.1", 5433), "sales", "anna"};

    SqlWire() {
        // Requests go to the test server's port; the 5433 in the panel's address only appears in
        // conn_str.
        agent->port = server.port();
        agent->ticket = "T";
        agent->repaint_ctx = repaints.context();
    }

    // Counts from 1. If the request does not come, the check fails and the empty string returned
    // fails the caller's comparison too, without reading past the end.
    std::string body(std::size_t count) {
        EXPECT_TRUE(server.wait_for_requests(count));
        auto all = server.requests();
        return all.size() < count ? std::string() : all[count - 1].body;
    }

    SqlSession session() {
        SqlSession s;
        s.database = panel.database;
        s.user = panel.user;
        s.agent = agent;
        s.addr = panel.addr;
        s.rows_limit = 50;
        return s;
    }

    // Polls the entry as its frames would, until a reply was handled.
    static ReplyPoll settle(SqlResponse& entry) {
        // The wait ends after five seconds with Waiting, so a lost reply fails the caller's
        // assertion instead of hanging the run.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            const ReplyPoll p = response::poll_sql_response(entry);
            if (p == ReplyPoll::Handled || p == ReplyPoll::Failed) return p;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ReplyPoll::Waiting;
    }
};

TEST_F(SqlWire, PreparesTheText) {
    // Semicolons go only when they are the very last characters: "select 1; " ends in a space and
    // keeps its own.
    const std::pair<std::string, std::string> cases[] = {
        {"select 1;;;", "select 1"}, {"select 1; ", "select 1; "}, {";", ""}, {"a\n;\n", "a\n;\n"}, {"", ""}};
    for (const auto& [typed, sent] : cases) {
        // prepare_sql_text takes the text out of the editor it is given, hence the copy.
        std::string editor = typed;
        EXPECT_EQ(prepare_sql_text(editor), sent);
        EXPECT_TRUE(editor.empty());
    }
}

TEST_F(SqlWire, SingleQueriesAndCommandsGoOutInTheirShapes) {
    panel.query = "select 1;;;";
    panel.rows_limit = 77;  // the cursor opens with 0 rows; the field feeds its first fetch
    sql_open_cursor(panel);
    EXPECT_EQ(body(1), std::string(R"({"name":"sql-cursor-with-hold","stateful":"New",)") + std::string(kConn) +
                           R"(,"params":{"sql_query":"select 1","rows_limit":0},"ticket":"T"})");
    panel.query = "vacuum;";
    // The flag picks the other request shape and is good for one send only: it is false again
    // afterwards.
    panel.is_command = true;
    sql_open_cursor(panel);
    EXPECT_EQ(body(2), std::string(R"({"name":"sql-command",)") + std::string(kConn) +
                           R"(,"stateful":"New","params":{"sql_command":"vacuum"},"ticket":"T"})");
    EXPECT_TRUE(panel.query.empty());
    EXPECT_FALSE(panel.is_command);
    ASSERT_EQ(panel.responses.size(), 2u);
    const SqlResponse& q = panel.responses[0];
    EXPECT_EQ(q.sql, "select 1");
    EXPECT_EQ(q.fetch_rows, 77u);
    EXPECT_FALSE(q.in_session);
    EXPECT_FALSE(q.is_command);
    EXPECT_TRUE(panel.responses[1].is_command);
    // Each single query has a state cell of its own.
    EXPECT_NE(q.stateful, panel.responses[1].stateful);
    EXPECT_EQ(q.completer, panel.completer);
}

TEST_F(SqlWire, SessionCarriesItsStateAndCloses) {
    server.on_preset("sql-query", {200, "OK", R"({"result_code":0,"stateful":{"Existing":7},"output":"n\n1\n"})"});
    SqlSession s = session();
    s.query = "select 1;";
    sql_send_query(s);
    EXPECT_EQ(body(1), std::string(R"({"name":"sql-query","stateful":"New",)") + std::string(kConn) +
                           R"(,"params":{"sql_query":"select 1","rows_limit":50},"ticket":"T"})");
    // The reply's Existing 7 lands in the session's cell, and the command sent next carries it.
    ASSERT_EQ(settle(s.responses[0]), ReplyPoll::Handled);
    EXPECT_EQ(*s.stateful, Stateful::existing(7));
    EXPECT_EQ(s.responses[0].fetch_rows, 50u);
    EXPECT_TRUE(s.responses[0].in_session);

    s.query = "analyze";
    s.is_command = true;
    sql_send_query(s);
    EXPECT_EQ(body(2), std::string(R"({"name":"sql-command",)") + std::string(kConn) +
                           R"(,"stateful":{"Existing":7},"params":{"sql_command":"analyze"},"ticket":"T"})");
    EXPECT_FALSE(s.is_command);

    // Closing keeps what the operator typed and sends its own text.
    s.query = "select unsent";
    sql_close_session(s);
    EXPECT_EQ(body(3), std::string(R"({"name":"sql-query","stateful":{"Close":7},)") + std::string(kConn) +
                           R"(,"params":{"sql_query":"Close session","rows_limit":50},"ticket":"T"})");
    EXPECT_EQ(s.query, "select unsent");
    // Sending the close leaves the cell alone; Close 7 went out in the request only.
    EXPECT_EQ(*s.stateful, Stateful::existing(7));
    ASSERT_EQ(s.responses.size(), 3u);
    EXPECT_EQ(s.responses[2].sql, kCloseSessionText);

    // Not Existing: nothing is sent.
    *s.stateful = Stateful::fresh();
    sql_close_session(s);
    EXPECT_EQ(s.responses.size(), 3u);
    EXPECT_EQ(server.request_count(), 3u);
}

TEST_F(SqlWire, SingleQueryOpensFetchesAndClosesItsCursor) {
    server.on_preset("sql-cursor-with-hold",
                     {200, "OK", R"({"result_code":0,"stateful":{"Existing":9},"output":"id|name\n"})"});
    server.on_preset("sql-cursor-fetch",
                     {200, "OK", R"({"result_code":0,"stateful":{"Existing":9},"output":"1|a\n2|b\n"})"});
    server.on_preset("sql-cursor-close", {200, "OK", R"({"result_code":0,"stateful":{"Close":9},"output":"x|y"})"});
    panel.query = "select * from t";
    panel.rows_limit = 25;
    sql_open_cursor(panel);
    panel.rows_limit = 40;  // a later change is not this query's
    SqlResponse& e = panel.responses[0];
    // Handling the opening reply is what sends the first fetch, so two requests exist after this
    // one settle, and the next settle takes the fetch's reply.
    ASSERT_EQ(settle(e), ReplyPoll::Handled);
    EXPECT_TRUE(e.fetched);
    // The first fetch went out by itself, with the shown "Fetch rows".
    const std::string fetch = std::string(R"({"name":"sql-cursor-fetch",)") + std::string(kConn) +
                              R"(,"stateful":{"Existing":9},"params":{"rows":25},"ticket":"T"})";
    EXPECT_EQ(body(2), fetch);
    ASSERT_EQ(settle(e), ReplyPoll::Handled);
    EXPECT_EQ(e.table.rows.size(), 2u);
    EXPECT_EQ(server.request_count(), 2u) << "no second automatic fetch";

    e.fetch_rows = 3;
    // A later fetch takes fetch_rows as it stands at the call. The rows add up: 2 from the first
    // fetch and 2 from this one.
    response::sql_cursor_fetch(e);
    EXPECT_EQ(body(3), std::string(R"({"name":"sql-cursor-fetch",)") + std::string(kConn) +
                           R"(,"stateful":{"Existing":9},"params":{"rows":3},"ticket":"T"})");
    ASSERT_EQ(settle(e), ReplyPoll::Handled);
    EXPECT_EQ(e.table.rows.size(), 4u);

    response::sql_cursor_close(e);
    EXPECT_EQ(*e.stateful, Stateful::existing(9));
    EXPECT_EQ(body(4), std::string(R"({"name":"sql-cursor-close",)") + std::string(kConn) +
                           R"(,"stateful":{"Close":9},"ticket":"T"})");
    ASSERT_EQ(settle(e), ReplyPoll::Handled);
    EXPECT_EQ(*e.stateful, Stateful::close(9));
    EXPECT_EQ(e.table.rows.size(), 4u) << "the close reply is not fed";
    // The cell says Close 9 since the reply, so there is no open cursor left to close and nothing
    // is sent.
    response::sql_cursor_close(e);
    EXPECT_EQ(server.request_count(), 4u);
}

TEST_F(SqlWire, NoFetchForACursorThatNeverOpened) {
    server.on_preset("sql-cursor-with-hold",
                     {200, "OK", R"({"result_code":1,"stateful":{"Existing":4},"output":"syntax error"})"});
    panel.query = "selec 1";
    sql_open_cursor(panel);
    SqlResponse& e = panel.responses[0];
    ASSERT_EQ(settle(e), ReplyPoll::Handled);
    EXPECT_EQ(e.result, response::ResultText::error("200: syntax error"));
    // The reply names state Existing 4, yet result_code 1 rules out the fetch. fetched is set all
    // the same: it means that the automatic fetch is settled, not that rows came.
    EXPECT_TRUE(e.fetched);
    EXPECT_FALSE(e.reply.has_value()) << "a fetch would have put its request here";
}

TEST_F(SqlWire, TransportFailureStaysInTheEntry) {
    server.on_preset("sql-cursor-with-hold",
                     {200, "OK", R"({"result_code":0,"stateful":{"Existing":9},"output":"id\n1\n"})"});
    server.on_preset("sql-cursor-fetch", {200, "OK", "", "", {}, true});
    panel.query = "select 1";
    sql_open_cursor(panel);
    SqlResponse& e = panel.responses[0];
    ASSERT_EQ(settle(e), ReplyPoll::Handled);
    // The opening reply is handled and starts the fetch, whose reply breaks off.
    ASSERT_EQ(settle(e), ReplyPoll::Failed);
    EXPECT_FALSE(e.result.is_output());
    EXPECT_FALSE(e.result.text.empty());
    ASSERT_TRUE(e.reply && e.reply->error);
    EXPECT_EQ(e.reply->error, e.result.text);
    EXPECT_EQ(response::poll_sql_response(e), ReplyPoll::Failed) << "kept until the next request";
    // The row from the opening reply outlives the failed fetch.
    EXPECT_EQ(e.table.rows.size(), 1u);
}

}  // namespace
}  // namespace velk::sql
