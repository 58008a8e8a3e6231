/*
 * Runs explain requests against a local test server and checks what is sent, what a reply does to
 * the plans state, and what stays on screen afterwards. A test sets a reply and the form, sends,
 * and then polls the state as frames do. A readable reply becomes a history entry and is drawn as
 * a graph, while a failed one is kept as the pending error until the next send. The last three
 * tests need no server: they cover the heat metrics offered for a form, a new state with its
 * rename, and a query handed over from elsewhere.
 */
#include "agent/agent.h"
#include "agent/decode.h"
#include "json/writer.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/request.h"
#include "tree/instance/database/plans/state.h"

#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velk::tree::instance::database::plans {
namespace {

using State = agent::ViewReply::State;

// Binary mode keeps line endings as they are, because outputs are compared byte for byte. A
// missing file is not reported here: it gives an empty string, and the test fails later, when that
// text is decoded.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const char* name) {
    return read_file(std::filesystem::path(VELK_FIXTURE_DIR) / "plans" / name);
}

// The output travels as a JSON string inside the envelope, not as nested JSON, so it is quoted and
// escaped here.
std::string envelope(std::string_view output, int code = 0) {
    return "{\"result_code\":" + std::to_string(code) + ",\"output\":" + json::quoted(output) + "}";
}

// The server is declared before the state, so the state and any request it still holds are
// destroyed while the server exists.
struct ExplainFixture : ::testing::Test {
    test::TestAgent server;
    PlansState state;

    ExplainFixture() {
        state.agent = std::make_shared<agent::Agent>();
        state.agent->host = "127.0.0.1";
        state.agent->port = server.port();
        state.connection = agent::ConnStr{"127.0.0.1", 5432, "sales", "velk", std::nullopt};
        state.form.dbname = "sales";
        state.form.port = 5432;
    }

    void reply_with(test::FixtureReply reply) { server.on_preset("explain-analyze", std::move(reply)); }

    // Polls the way frames do until the request leaves the pending state.
    agent::ViewReply poll_until_done() {
        // The deadline turns a reply that does not come into a failed check instead of a hang:
        // after five seconds the last reply is returned, still Pending, and the caller's expected
        // state does not match.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        agent::ViewReply reply;
        while (std::chrono::steady_clock::now() < until) {
            // An outcome is handed out in full by one poll only. Later polls give None after a
            // decoded reply and Failed after a failure, so callers must keep the reply returned
            // here.
            reply = poll_explain(state);
            if (reply.state != State::Pending) return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return reply;
    }
};

TEST_F(ExplainFixture, BodyFollowsTheSwitchesByteForByte) {
    reply_with({200, "OK", envelope("[]")});
    state.form.sql_query = "select \"a\"\nfrom t";
    state.form.explain_settings = true;
    state.form.buffers = state.form.wal = state.form.timing = true;  // analyze off: sent off
    send_explain(state);
    // The count is the total since the server started, not the number of new requests, which is
    // why the second send below waits for 2.
    ASSERT_TRUE(server.wait_for_requests(1));
    const auto first = server.requests().back();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/run-preset");
    // The comparison fixes the key order, the port sent as text and the switches as on or off.
    // There is no ticket key while the agent's ticket is empty; once set, it follows params.
    EXPECT_EQ(first.body,
              R"({"name":"explain-analyze","params":{"port_par":"5432","dbname_par":"sales",)"
              R"("sql_query":"select \"a\"\nfrom t","use_costs":"off","use_verbose":"off","use_summary":"off",)"
              R"("use_sett":"on","use_analyze":"off","use_buffers":"off","use_wal":"off","use_timing":"off"}})");
    poll_until_done();
    ASSERT_EQ(state.history.size(), 1u);
    // The entry keeps the switches as they were on screen.
    EXPECT_TRUE(state.history[0].form.buffers && state.history[0].form.wal && state.history[0].form.timing);

    state.agent->ticket = "tk";
    // With analyze on, buffers and timing go out as they were set earlier, without being set
    // again. Only wal is switched off here, so its off now comes from the form itself.
    state.form.analyze = true;
    state.form.wal = false;
    send_explain(state);
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(server.requests().back().body,
              R"({"name":"explain-analyze","params":{"port_par":"5432","dbname_par":"sales",)"
              R"("sql_query":"select \"a\"\nfrom t","use_costs":"off","use_verbose":"off","use_summary":"off",)"
              R"("use_sett":"on","use_analyze":"on","use_buffers":"on","use_wal":"off","use_timing":"on"},)"
              R"("ticket":"tk"})");
}

TEST_F(ExplainFixture, ReadableReplyAddsEntryWithTheFormAtTheClick) {
    const std::string output = fixture("update_with_trigger.json");
    test::FixtureReply held{200, "OK", envelope(output)};
    // The gate holds the reply back until it is opened, so the Pending checks below do not depend
    // on timing.
    held.gate = std::make_shared<test::ReplyGate>();
    reply_with(held);
    state.form.sql_query = "update orders set status = 'x'";
    state.form.analyze = true;
    send_explain(state);
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_EQ(poll_explain(state).state, State::Pending);
    // Edited while the request is out: the entry still matches its plan.
    state.form.sql_query = "select 2";
    state.form.costs = true;
    EXPECT_EQ(poll_explain(state).state, State::Pending);
    held.gate->open();
    const agent::ViewReply reply = poll_until_done();
    EXPECT_EQ(reply.state, State::Decoded);
    ASSERT_EQ(state.history.size(), 1u);
    EXPECT_EQ(state.selected_entry, 0u);
    EXPECT_EQ(state.history[0].form.sql_query, "update orders set status = 'x'");
    EXPECT_FALSE(state.history[0].form.costs);
    // The entry keeps the output text exactly as the server sent it, next to the decoded
    // documents.
    EXPECT_EQ(state.history[0].output, output);
    EXPECT_EQ(state.form.sql_query, "select 2");
    ASSERT_EQ(state.documents.size(), 1u);
    EXPECT_FALSE(state.documents[0].triggers.empty());
    EXPECT_FALSE(state.plan_graph.nodes.empty());
    // The graph holds its root weakly; the nodes map keeps the node alive.
    auto root = state.plan_graph.root.lock();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->payload_as<PlanPayload>()->plan.node_type, state.documents[0].plan.node_type);
    // Every node shares the entry's heat cell.
    EXPECT_EQ(root->payload_as<PlanPayload>()->plan.heat_ranges, state.history[0].heat);
    EXPECT_FALSE(state.explain_pending);
}

TEST_F(ExplainFixture, EmptyDocumentListClearsTheGraph) {
    // A real plan goes first, so there is a graph to clear and a direction that must survive the
    // clearing.
    reply_with({200, "OK", envelope(fixture("cte.json"))});
    send_explain(state);
    ASSERT_EQ(poll_until_done().state, State::Decoded);
    ASSERT_FALSE(state.plan_graph.nodes.empty());
    state.plan_graph.direction = graph_view::Direction::LeftToRight;

    reply_with({200, "OK", envelope("[]")});
    send_explain(state);
    const agent::ViewReply reply = poll_until_done();
    // An empty list is reported as a failure and yet adds an entry and selects it, index 1 after
    // the first plan. Output that cannot be read, as in the next test, adds none.
    EXPECT_EQ(reply.state, State::DecodeFailed);
    EXPECT_EQ(reply.detail, "No explanation");
    EXPECT_EQ(state.history.size(), 2u);
    EXPECT_EQ(state.selected_entry, 1u);
    EXPECT_TRUE(state.documents.empty());
    EXPECT_TRUE(state.plan_graph.nodes.empty());
    EXPECT_FALSE(state.plan_graph.selection.lock());
    EXPECT_EQ(state.plan_graph.direction, graph_view::Direction::LeftToRight);
    // Kept until the next click.
    EXPECT_EQ(poll_explain(state).state, State::Failed);
    ASSERT_TRUE(state.explain_pending && state.explain_pending->error);
    EXPECT_EQ(*state.explain_pending->error, "No explanation");
}

TEST_F(ExplainFixture, FailuresAreKeptAndChangeNothing) {
    struct Case {
        const char* what;
        test::FixtureReply reply;
        State first;
        // An empty text means the wording is not fixed; the check then only asks that some detail
        // is given.
        std::string kept;
    };
    // The bytes FF and FE cannot occur anywhere in UTF-8, so this body must be refused whatever
    // surrounds them.
    const std::string not_utf8 = std::string("{\"result_code\":0,\"output\":\"\xff\xfe\"}");
    const std::vector<Case> cases = {
        {"http status", {500, "Internal Server Error", "boom"}, State::HttpFailed, "Internal Server Error"},
        {"no result code", {200, "OK", R"({"output":"[]"})"}, State::DecodeFailed, "No result code"},
        {"unreadable output", {200, "OK", envelope("[{\"Plan\": 1}]")}, State::DecodeFailed, ""},
        {"not utf-8", {200, "OK", not_utf8}, State::DecodeFailed, "reply body is not valid UTF-8"},
        {"transport", {200, "OK", "", "application/json", {}, true}, State::Failed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new state, so a failure kept from the case before cannot pass
        // for this one. The agent is shared by all cases, which lets the single check after the
        // loop cover them together.
        PlansState fresh;
        fresh.agent = state.agent;
        fresh.connection = state.connection;
        state = std::move(fresh);
        reply_with(c.reply);
        send_explain(state);
        const agent::ViewReply reply = poll_until_done();
        EXPECT_EQ(reply.state, c.first);
        if (!c.kept.empty()) {
            EXPECT_EQ(reply.detail, c.kept);
        }
        EXPECT_FALSE(reply.detail.empty());
        EXPECT_TRUE(state.history.empty());
        EXPECT_TRUE(state.documents.empty());
        // The next frames show the same failure until the next click.
        const agent::ViewReply later = poll_explain(state);
        // The first poll tells the kind of failure; from then on only Failed is given, with the
        // same detail.
        EXPECT_EQ(later.state, State::Failed);
        EXPECT_EQ(later.detail, reply.detail);
    }
    // None of these failures queues a message on the agent, in contrast to a non-zero result code,
    // which ends the session.
    EXPECT_TRUE(state.agent->messages.empty());
}

TEST_F(ExplainFixture, NonZeroResultCodeEndsTheSession) {
    struct Case {
        std::string output, shown;
    };
    // Unescaped once: the server's own escaped quotes and the backslash
    // before a line break stay as it wrote them.
    const std::vector<Case> cases{
        {"permission denied", "3: permission denied"},
        {R"(say \\"hi\\" at C:\\\\new)", "3: say \\\"hi\\\" at C:\\\\\\\new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // The case before cleared the ticket, opened the login and left a message, so all three
        // are set back for the checks to mean anything.
        state.agent->ticket = "tk";
        state.agent->messages.clear();
        state.agent->login_open = false;
        reply_with({200, "OK", envelope(c.output, 3)});
        send_explain(state);
        const agent::ViewReply reply = poll_until_done();
        EXPECT_EQ(reply.state, State::DecodeFailed);
        // In the second case a backslash directly before a quote or an n is taken together with
        // that letter, and the backslashes in front of it are left alone. Two backslashes and a
        // quote become one and a quote; four backslashes and an n become three and a line break.
        EXPECT_EQ(reply.detail, c.shown);
        EXPECT_EQ(poll_explain(state).detail, c.shown) << "and so it stays shown";
        EXPECT_TRUE(state.agent->ticket.empty());
        EXPECT_TRUE(state.agent->login_open);
        // The outcome has been polled again by now, and there is still one message: showing the
        // failure again does not queue it again.
        ASSERT_EQ(state.agent->messages.size(), 1u);
        EXPECT_TRUE(state.history.empty());
    }
}

TEST_F(ExplainFixture, SecondClickReadsOnlyTheSecondReply) {
    // The two fixtures differ, so the output kept in the history tells which reply was read.
    const std::string slow = fixture("cte.json"), fast = fixture("tid_scan.json");
    const auto second = std::make_shared<test::ReplyGate>();
    server.set_handler([&](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        // The first reply goes out at once, the second only when the test
        // opens its gate.
        if (r.body.find("\"sql_query\":\"first\"") != std::string::npos)
            return test::FixtureReply{200, "OK", envelope(fast)};
        test::FixtureReply held{200, "OK", envelope(slow)};
        held.gate = second;
        return held;
    });
    state.form.sql_query = "first";
    send_explain(state);
    state.form.sql_query = "second";
    send_explain(state);
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(poll_explain(state).state, State::Pending) << "the first reply is not read";
    second->open();
    ASSERT_EQ(poll_until_done().state, State::Decoded);
    // The decoded outcome is reported once; after it there is no request to speak of.
    EXPECT_EQ(poll_explain(state).state, State::None);
    ASSERT_EQ(state.history.size(), 1u);
    EXPECT_EQ(state.history[0].form.sql_query, "second");
    EXPECT_EQ(state.history[0].output, slow);
}

TEST_F(ExplainFixture, DemoReplyReads) {
    // The demo file is a whole reply body with its own envelope, so it is sent as it is.
    reply_with({200, "OK", read_file(std::filesystem::path(VELK_FIXTURE_DIR) / "demo" / "explain-analyze.json")});
    send_explain(state);
    ASSERT_EQ(poll_until_done().state, State::Decoded);
    ASSERT_EQ(state.documents.size(), 1u);
    EXPECT_TRUE(state.documents[0].execution_time);
    EXPECT_GT(state.plan_graph.nodes.size(), 2u);
}

TEST(OfferedHeatMetrics, FollowTheSwitches) {
    using M = HeatMetric;
    struct Case {
        const char* what;
        ExplainForm form;
        std::vector<HeatMetric> offered;
    };
    const auto form = [](bool costs, bool settings, bool analyze, bool buffers, bool wal, bool timing) {
        ExplainForm f;
        f.costs = costs;
        // Both are on in every case, even the one that offers nothing, which shows that they add
        // no metric.
        f.verbose = f.summary = true;  // add none
        f.explain_settings = settings;
        f.analyze = analyze;
        f.buffers = buffers;
        f.wal = wal;
        f.timing = timing;
        return f;
    };
    // The groups add up: costs give four metrics, settings three and analyze two. Buffers, wal and
    // timing count only together with analyze, as the third case shows. The last case also has
    // metrics that appear in no smaller case, such as IoWriteTime. The order matters too, because
    // whole lists are compared.
    const std::vector<Case> cases = {
        {"nothing", form(false, false, false, false, false, false), {}},
        {"settings only", form(false, true, false, false, false, false),
         {M::RowsRemovedByFilter, M::RowsRemovedByIndexRecheck, M::RowsRemovedByJoinFilter}},
        {"costs and timing without analyze", form(true, false, false, true, true, true),
         {M::TotalCost, M::StartupCost, M::PlanRows, M::PlanWidth}},
        {"analyze and buffers", form(false, false, true, true, false, false), {M::ActualRows, M::ActualLoops, M::IoReadTime}},
        {"all", form(true, true, true, true, true, true),
         {M::TotalCost, M::StartupCost, M::PlanRows, M::PlanWidth, M::RowsRemovedByFilter, M::RowsRemovedByIndexRecheck,
          M::RowsRemovedByJoinFilter, M::ActualRows, M::ActualLoops, M::IoReadTime, M::WalBytes, M::WalFpi,
          M::WalRecords, M::ActualStartupTime, M::ActualTotalTime, M::IoWriteTime, M::TempIoReadTime,
          M::TempIoWriteTime}},
    };
    for (const Case& c : cases) EXPECT_EQ(offered_heat_metrics(c.form), c.offered) << c.what;
}

TEST(PlansStateNew, FormAndConnectionFollowRename) {
    auto address = net::make_address("db-host", 6432);
    auto agent = std::make_shared<agent::Agent>();
    PlansState state = new_plans_state(address, "sales", agent);
    EXPECT_EQ(state.form.dbname, "sales");
    EXPECT_EQ(state.form.port, 6432);
    EXPECT_TRUE(state.form.sql_query.empty());
    // Comparing with a form given only a name, a query and a port shows that every switch starts
    // at its default.
    EXPECT_EQ(state.form, (ExplainForm{"sales", "", 6432}));
    EXPECT_EQ(state.connection, (agent::ConnStr{"db-host", 6432, "sales", "velk", std::nullopt}));
    EXPECT_EQ(state.agent, agent);
    EXPECT_EQ(state.view_mode, 0);
    EXPECT_FALSE(state.show_summary || state.show_heat || state.ranges || state.selected_entry);
    // The entry is there to show that a rename leaves the history alone.
    state.history.push_back({});
    follow_database_rename(state, "sales_2024");
    // The name is held in both the form and the connection, and a rename must change the two
    // together.
    EXPECT_EQ(state.form.dbname, "sales_2024");
    EXPECT_EQ(state.connection.dbname, "sales_2024");
    EXPECT_EQ(state.history.size(), 1u);
}

TEST(ExplainHandOver, ReplacesTheQueryAndKeepsTheSwitches) {
    PlansState state;
    state.form.sql_query = "old";
    state.form.analyze = state.form.wal = true;
    const ExplainForm before = state.form;
    take_explain_query(state, "select * from pg_class");
    EXPECT_EQ(state.form.sql_query, "select * from pg_class");
    // The whole form is compared, so a switch lost in the hand-over would show, including one
    // added later if the form's comparison covers it.
    ExplainForm expected = before;
    expected.sql_query = "select * from pg_class";
    EXPECT_EQ(state.form, expected);
}

}  // namespace
}  // namespace velk::tree::instance::database::plans
