/*
 * Runs the profiling tab against a local test server, from the request body on the wire to the
 * text the panel draws. A test sets the reply for a preset, sends a request, and then calls the
 * take functions repeatedly, as successive frames would, until the status is no longer pending.
 * The queries live in the tab's state, and a new list request empties the rows and ends the
 * selection along with them. A failure is reported once as it arrives and from then on out of the
 * kept request, until the next request replaces it.
 */
#include "agent/agent.h"
#include "info_rows/language.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/profiling/query_graph.h"

#include "support/gui_harness.h"
#include "support/find_item.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velk::tree::instance::database::profiling {
namespace {

using Mark = ListStatus::Mark;

// Three queries as a real server lists them: negative ids among them.
constexpr const char* kList =
    R"({"result_code":0,"output":[)"
    R"({"query_id":-2991956809982155314,"backend_pid":4711,"query_string":"select *\nfrom orders\nwhere id = 1","query_started":"2026-12-15 06:13:46","etc":"00:00:03","elapsed_counter":2.0,"estimated_total_counter":10.5},)"
    R"({"query_id":12,"backend_pid":4712,"query_string":"UPDATE t SET a = 1","query_started":"2026-12-15 06:14:00","etc":"","elapsed_counter":0.5,"estimated_total_counter":1},)"
    R"({"query_id":0,"backend_pid":4713,"query_string":"vacuum t","query_started":"2026-12-15 06:15:00","etc":"","elapsed_counter":0,"estimated_total_counter":0}]})";

// A profile as the server dumps it: pre-order from 0, the top node its own parent.
constexpr const char* kDump =
    R"({"result_code":0,"output":[)"
    R"({"node_id":0,"parent_id":0,"node_name":"Seq Scan","relname":"orders","stats":"rows=120 loops=1","is_current":true},)"
    R"({"node_id":1,"parent_id":0,"node_name":"Index Only Scan","relname":"orders_pkey","stats":"rows=1","is_current":false}]})";

// The server is declared first and so is destroyed last, after the tab and the fixture's own
// pointer to the agent are gone.
struct ProfilingWire : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    ProfilingTab tab;

    ProfilingWire() {
        // The port has to be set before the first request goes out. The fifth part of the
        // connection is left empty, and the exact bodies checked below have no key for it.
        agent->port = server.port();
        bind_profiling(tab, agent, agent::ConnStr{"127.0.0.1", 5432, "sales", "velk", std::nullopt});
    }

    // Returns the first status that is not pending, since one more call would give the kept form
    // of a failure and lose the first. After five seconds it hands back the last pending status,
    // so the caller's check of the mark fails instead of the test hanging.
    ListStatus take_list() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        ListStatus s;
        while (std::chrono::steady_clock::now() < until) {
            s = take_profiled_queries(tab);
            if (s.mark != Mark::Pending) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return s;
    }
    // Polls like take_list, but the reply belongs to one query: the mark is nested in status, and
    // a good dump ends up in the graph of q.
    DumpStatus take_dump(Query& q) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        DumpStatus s;
        while (std::chrono::steady_clock::now() < until) {
            s = take_profile_dump(agent, q);
            if (s.status.mark != Mark::Pending) return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return s;
    }
    // Sends one request, which tests that count or index server.requests() have to include. A
    // failed ASSERT leaves this helper, not the test that called it.
    void load_list() {
        server.on_preset("sql-profile-queries", {200, "OK", kList});
        request_profiled_queries(tab);
        ASSERT_EQ(take_list().mark, Mark::None);
        ASSERT_EQ(tab.state->queries.size(), 3u);
    }
};

TEST_F(ProfilingWire, ListRequestBodyAndItsReply) {
    agent->ticket = "t-1";
    load_list();
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/run-preset");
    EXPECT_EQ(sent[0].body,
              R"({"name":"sql-profile-queries","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"sales","user":"velk"},"ticket":"t-1"})");
    EXPECT_FALSE(tab.list_request);
    // The negative id sorts first. Its SQL has two line breaks and makes 3 LOC, and its counter
    // 2.0 is written as 2.
    EXPECT_EQ(tab.state->rows.front()->query_id, -2991956809982155314);
    EXPECT_EQ(tab.state->rows.front()->loc_text, "3 LOC");
    EXPECT_EQ(tab.state->rows.front()->elapsed_text, "2");
}

TEST_F(ProfilingWire, ANewRequestEmptiesTheListAndIgnoresTheEarlierReply) {
    load_list();
    tab.state->selected = tab.state->rows[1];
    test::FixtureReply held{200, "OK", kList};
    // The gate holds the first reply back until open(), so the first request is still under way
    // when the second is sent. The replies differ, three queries against none, so a mix-up would
    // show in the list.
    held.gate = std::make_shared<test::ReplyGate>();
    server.on_preset("sql-profile-queries", held);
    request_profiled_queries(tab);
    EXPECT_TRUE(tab.state->queries.empty());
    EXPECT_TRUE(tab.state->rows.empty());
    EXPECT_TRUE(tab.state->selected.expired());
    server.on_preset("sql-profile-queries", {200, "OK", R"({"result_code":0,"output":[]})"});
    request_profiled_queries(tab);
    ASSERT_EQ(take_list().mark, Mark::None);
    EXPECT_TRUE(tab.state->queries.empty()) << "the empty list of the second request, not the first's three";
    // The first reply comes late, after the second was read, and is dropped.
    held.gate->open();
    // Without this wait the last check could pass simply because the late reply had not arrived
    // yet.
    ASSERT_TRUE(test::wait_for_transfers_done());
    take_list();
    EXPECT_TRUE(tab.state->queries.empty());
}

// The call that takes a failure gets the first mark, HttpFailed for the 500; later calls give
// Failed with the same detail. A bad reply that came with status 200 is Failed from the start.
TEST_F(ProfilingWire, FailuresStayShownUntilTheNextRequest) {
    const struct {
        test::FixtureReply reply;
        Mark first;
        std::string detail;
    } cases[] = {
        {{500, "Internal Server Error", "boom"}, Mark::HttpFailed, "Internal Server Error"},
        {{200, "OK", "{\"result_code\":0,\"output\":[\xff]}"}, Mark::Failed, "reply body is not valid UTF-8"},
        {{200, "OK", R"({"result_code":3,"output":"must be superuser"})"}, Mark::Failed, "must be superuser"},
        // Unescaped once: the server's own escaped quotes stay escaped.
        {{200, "OK", R"({"result_code":3,"output":"say \\\\\"hi\\\\\" now"})"}, Mark::Failed, R"(say \"hi\" now)"},
        {{200, "OK", R"({"result_code":0,"output":"[]"})"}, Mark::Failed, "invalid type"},
    };
    for (const auto& c : cases) {
        load_list();
        agent->ticket = "kept";
        server.on_preset("sql-profile-queries", c.reply);
        // Sent through the agent because request_profiled_queries would empty the list first, and
        // then the check for three queries could not show that a failure keeps them.
        tab.list_request.reset();
        // The list stays while the failed request is taken.
        agent->send_preset(tab.conn_str.host, agent::PresetRequest{"sql-profile-queries", tab.conn_str},
                           tab.list_request);
        const ListStatus first = take_list();
        EXPECT_EQ(first.mark, c.first) << c.detail;
        EXPECT_NE(first.detail.find(c.detail), std::string::npos) << first.detail;
        EXPECT_EQ(tab.state->queries.size(), 3u) << "a failed reply keeps the list";
        for (int frame = 0; frame < 3; ++frame) {
            const ListStatus later = take_profiled_queries(tab);
            EXPECT_EQ(later.mark, Mark::Failed) << c.detail;
            EXPECT_NE(later.detail.find(c.detail), std::string::npos) << later.detail;
            EXPECT_EQ(later.name, "sql-profile-queries");
        }
        EXPECT_EQ(agent->ticket, "kept") << "a refusal ends no session";
        EXPECT_TRUE(agent->messages.empty());
        server.on_preset("sql-profile-queries", {200, "OK", kList});
        request_profiled_queries(tab);
        EXPECT_EQ(take_list().mark, Mark::None) << "the next request clears it";
    }
}

TEST_F(ProfilingWire, DumpBodyReplyAndItsFailures) {
    load_list();
    // This reference points into tab.state and holds as long as no new list is requested, which
    // would drop the queries.
    Query& q = *tab.state->rows.front();
    server.on_preset("sql-profile-dump-qep", {200, "OK", kDump});
    request_profile_dump(*tab.state, q);
    ASSERT_EQ(take_dump(q).status.mark, Mark::None);
    agent->ticket = "t-2";
    request_profile_dump(*tab.state, q);
    ASSERT_EQ(take_dump(q).status.mark, Mark::None);
    const auto sent = server.requests();
    // One list request from load_list and two dumps, so the dumps are at 1 and 2. They differ by
    // the ticket set in between, which follows params in the body.
    ASSERT_EQ(sent.size(), 3u);
    const std::string block = R"("conn_str":{"host":"127.0.0.1","port":5432,"dbname":"sales","user":"velk"})";
    EXPECT_EQ(sent[1].body, R"({"name":"sql-profile-dump-qep",)" + block +
                                R"(,"params":{"query_id":-2991956809982155314}})")
        << "no ticket while none is held";
    EXPECT_EQ(sent[2].body, R"({"name":"sql-profile-dump-qep",)" + block +
                                R"(,"params":{"query_id":-2991956809982155314},"ticket":"t-2"})");
    const auto root = q.graph.root.lock();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->payload_as<ProfilePayload>()->profile().relname, "orders");

    server.on_preset("sql-profile-dump-qep", {200, "OK", R"({"result_code":0,"output":[]})"});
    request_profile_dump(*tab.state, q);
    // The reply itself is well formed; the refusal comes from build_query_graph, which finds no
    // profile to use as the root and leaves the graph as it was.
    DumpStatus empty = take_dump(q);
    EXPECT_EQ(empty.status.detail, "no root!");
    EXPECT_FALSE(empty.blocks);
    EXPECT_EQ(q.graph.root.lock(), root) << "the previous graph stays";
    EXPECT_EQ(take_profile_dump(agent, q).status.detail, "no root!") << "and the error stays shown";

    server.on_preset("sql-profile-dump-qep", {200, "OK", R"({"result_code":3,"output":"say \\\\\"hi\\\\\" now"})"});
    request_profile_dump(*tab.state, q);
    EXPECT_EQ(take_dump(q).status.detail, R"(say \"hi\" now)");
    EXPECT_EQ(take_profile_dump(agent, q).status.detail, R"(say \"hi\" now)") << "unescaped once, also when kept";

    server.on_preset("sql-profile-dump-qep", {502, "Bad Gateway", ""});
    request_profile_dump(*tab.state, q);
    // A 502 has two stages. The call that takes it reports HttpFailed with blocks false; the next
    // one reports Failed with the status text as detail and blocks true, and from then on the
    // panel leaves the profile out.
    const DumpStatus first = take_dump(q);
    EXPECT_EQ(first.status.mark, Mark::HttpFailed);
    EXPECT_FALSE(first.blocks) << "the frame it comes in still draws the profile";
    const DumpStatus later = take_profile_dump(agent, q);
    EXPECT_EQ(later.status.mark, Mark::Failed);
    EXPECT_EQ(later.status.detail, "Bad Gateway");
    EXPECT_TRUE(later.blocks);
}

// Clicks down the panel until a row is selected; each click is three frames.
bool click_first_row(test::GuiHarness& gui, ProfilingTab& tab, const std::function<void()>& draw) {
    // Where the first row lies depends on the layout, so the panel is searched from the top. The
    // step has to stay below the height of a row, or rows could be jumped over. Nothing may be
    // selected beforehand, as the first click would then count as a hit.
    for (float y = 20.0f; y < 400.0f; y += 6.0f) {
        gui.click(ImVec2(60.0f, y), draw);
        if (!tab.state->selected.expired()) return true;
    }
    return false;
}

TEST_F(ProfilingWire, PanelTableClickAndProfile) {
    load_list();
    server.on_preset("sql-profile-dump-qep", {200, "OK", kDump});
    test::GuiHarness gui;
    // A pointer that draw captures by reference, so the same function can switch language halfway
    // through the test. The text is overwritten on each draw and holds the latest frame.
    const info_rows::Language* lang = &info_rows::english();
    std::string text;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 800.0f));
        ui::Window w("##profiling", nullptr, ImGuiWindowFlags_NoDecoration);
        text = test::capture_text([&] { profiling_panel(tab, *lang); });
    };
    gui.frames(3, draw);
    for (const char* caption : {"Clear Filters", "Query Id", "PID", "Query", "Started", "ETC", "Elapsed", "Estimated",
                                "-2991956809982155314", "3 LOC", "10.5", "0.5"})
        EXPECT_NE(text.find(caption), std::string::npos) << caption << " in " << text;

    // The graph's node windows are top-level windows of their own, outside
    // the captured one: the texts are checked in the list form.
    tab.view = ProfileView::List;
    ASSERT_TRUE(click_first_row(gui, tab, draw));
    const QueryRef chosen = tab.state->selected.lock();
    ASSERT_TRUE(chosen);
    // The click runs several frames, so the reply may have been taken already. Then the request is
    // gone and the graph is there instead; either one proves that the dump was sent.
    EXPECT_TRUE(chosen->dump_request || chosen->graph.root.lock()) << "the click sent the dump";
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(server.requests().back().preset, "sql-profile-dump-qep");
    // Frames have to be drawn while waiting: the panel takes the reply as it draws, and nothing
    // else in this test does.
    ASSERT_TRUE(test::wait_until([&] {
        gui.frame(draw);
        return chosen->graph.root.lock() != nullptr;
    }));
    gui.frames(3, draw);
    const std::string glyph_title = " SequentialScan";
    EXPECT_NE(text.find(glyph_title), std::string::npos) << "[" << text << "]";
    EXPECT_NE(text.find("Relation"), std::string::npos);
    EXPECT_NE(text.find("Stats"), std::string::npos);
    EXPECT_NE(text.find("rows=120 loops=1"), std::string::npos);

    lang = &info_rows::russian();
    gui.frames(3, draw);
    EXPECT_NE(text.find("Relation"), std::string::npos) << "node rows stay English";
    EXPECT_NE(text.find("Stats"), std::string::npos);
    EXPECT_NE(text.find("Список"), std::string::npos) << "the switch row follows the language";

    // The highlight follows the id, not the row's place: a filter that
    // hides the others keeps the chosen query selected.
    tab.state->filter.query_id_str = chosen->query_id_str;
    gui.frames(2, draw);
    // One row is left because the filter matches parts of the id text, and the long negative id is
    // part of no other. Filtering by id 0 would keep two rows, as the long id contains a 0 as
    // well.
    ASSERT_EQ(tab.state->filtered.kept().size(), 1u);
    EXPECT_EQ(tab.state->selected.lock(), chosen);
    // "Clear Filters" as drawn shows every row again, the choice kept.
    const std::string clear_label = std::string(info_rows::tr_or_missing(*lang, "clear_filters")) + "##clear_filters";
    ASSERT_TRUE(test::activate_anywhere(gui, {"###clear_filters", clear_label}, draw,
                                        [&] { return tab.state->filter.query_id_str.empty(); }));
    gui.frames(2, draw);
    EXPECT_EQ(tab.state->filtered.kept().size(), tab.state->rows.size());
    // Guards the comparison above, which would prove little if the list had just one row.
    EXPECT_GT(tab.state->rows.size(), 1u);
    EXPECT_EQ(tab.state->selected.lock(), chosen);

    tab.show_sql = false;

    server.on_preset("sql-profile-dump-qep", {502, "Bad Gateway", ""});
    request_profile_dump(*tab.state, *chosen);
    ASSERT_TRUE(test::wait_until([&] {
        gui.frame(draw);
        return chosen->dump_request && chosen->dump_request->error;
    }));
    // The frame that takes the 502 still draws the profile, so further frames are needed before
    // text comes from one that reads the kept failure.
    gui.frames(2, draw);
    EXPECT_EQ(text.find("Relation"), std::string::npos) << "a kept 502 hides the profile area: " << text;
    EXPECT_EQ(text.find("SequentialScan"), std::string::npos);
}

TEST_F(ProfilingWire, ListViewBeforeAnyProfileShowsOnlyTheSwitchRow) {
    load_list();
    // Selected without a click, so no dump is sent and the query has no graph yet.
    tab.state->selected = tab.state->rows[1];
    tab.view = ProfileView::List;
    tab.show_sql = false;
    test::GuiHarness gui;
    std::string text;
    gui.frames(2, [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1280.0f, 800.0f));
        ui::Window w("##profiling", nullptr, ImGuiWindowFlags_NoDecoration);
        text = test::capture_text([&] { profiling_panel(tab, info_rows::english()); });
    });
    EXPECT_NE(text.find("SQL"), std::string::npos);
    EXPECT_NE(text.find("Graph"), std::string::npos);
    EXPECT_EQ(text.find("UPDATE t SET"), std::string::npos) << "no SQL panel while switched off";
}

}  // namespace
}  // namespace velk::tree::instance::database::profiling
