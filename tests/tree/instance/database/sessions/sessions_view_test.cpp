// The sessions tab: the active-sessions request and its replies, the
// processes table and its filters, the session actions, the lock graph's
// chooser and the selection exchange, and the query hand-over.
#include "tree/instance/database/sessions/lock_graph.h"
#include "tree/instance/database/sessions/sessions_state.h"

#include "info_rows/language.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/find_item.h"
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree_test_support.h"
#include "ui/frame_request.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <thread>

namespace velk::tree::instance::database::sessions {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;

// Read once and shared by the tests; callers get a reference to the same text.
const std::string& chain() {
    static const std::string text = test::read_fixture("sessions/blocking_chain.json");
    return text;
}

// Compares whole lines, prefix included, not parts of them.
bool has_line(const std::vector<std::string>& lines, std::string_view line) {
    return std::ranges::find(lines, line) != lines.end();
}

// A state with an agent but no server. Tests put a finished reply into the state and run one
// poll_sessions, which is what a frame does, so replies can be tested without a network.
struct Sessions : ::testing::Test {
    SessionsState state;
    Sessions() {
        // A database binds its instance's Agent; the bare state has none.
        state.agent = std::make_shared<agent::Agent>();
        // A known ticket, so that request bodies can be compared exactly and a failure that
        // dropped it would show.
        state.agent->ticket = "T";
        state.agent->login_open = false;
        // The unset last value has no member in the request body; the wire tests compare that body
        // text.
        state.conn_str = agent::ConnStr{"127.0.0.1", 5432, "shop", "velk", std::nullopt};
    }
    // Acts as if the active-sessions request had just been answered, and returns the marks of the
    // first frame that sees the reply. A good reply leaves no mark.
    std::vector<SessionsMark> take(net::Reply reply) {
        state.list_request = answered("active-sessions", std::move(reply));
        return poll_sessions(state);
    }
    // The same for a session action. The name is set on the state as well as on the request,
    // because no call that sends an action has run here.
    std::vector<SessionsMark> act(net::Reply reply, std::string name = "pg-cancel-backend") {
        state.action_request = answered(name, std::move(reply));
        state.action_name = name;
        return poll_sessions(state);
    }
    // A failed ASSERT leaves only this helper, so the calling test goes on after it.
    void load_chain() { ASSERT_TRUE(take(http_reply(200, envelope(chain()))).empty()); }
};

TEST_F(Sessions, GoodReplyInstallsListAndGraphWithTheSharedExplainCell) {
    // Set on the old list, to prove that a reply brings a new list instead of refilling this one.
    state.process_list->filter.status = "idle";
    load_chain();
    const ProcessList& list = *state.process_list;
    EXPECT_EQ(list.processes.size(), 5u);
    EXPECT_TRUE(list.filter == Process{}) << "a new list starts unfiltered";
    EXPECT_TRUE(list.selected.expired());
    EXPECT_TRUE(state.lock_graph_ready);
    EXPECT_FALSE(state.list_request);
    // Compares pointers: the processes must share the state's own cell, so that an Explain pressed
    // on one of them is seen by the state.
    for (const auto& [pid, p] : list.processes) EXPECT_EQ(p->pending_explain_sql, state.pending_explain_sql);
    EXPECT_EQ(list.rows[0].loc_text, "0 LOC") << "the autovacuum launcher has no query";
    // Rows stand in pid order, not in the reply's: the fixture lists 26748 first, yet the launcher
    // with its lower pid is row 0.
    EXPECT_EQ(list.rows[1].query_id_text, "-2991956809982155314");
    // Equal to the number of sessions by chance: four sessions take part in locks and the root
    // makes five.
    EXPECT_EQ(state.lock_graph.nodes.size(), 5u);

    // An empty list is a good list: no sessions, a graph without nodes, shown.
    EXPECT_TRUE(take(http_reply(200, envelope("[]"))).empty());
    EXPECT_TRUE(state.process_list->processes.empty());
    EXPECT_TRUE(state.lock_graph.nodes.empty());
    EXPECT_TRUE(state.lock_graph_ready);
}

// A pid listed twice keeps its later row; the graph is drawn from that row
// alone, so the earlier row's blocker does not stay behind with no session
// naming it (a fuzz finding, fuzz/corpus/sessions).
TEST_F(Sessions, APidListedTwiceDrawsTheGraphFromTheRowKept) {
    // BLOCKERS stands without quotes because an array replaces it, STATUS within quotes because a
    // word does. The capitals keep the search from hitting the status key.
    const std::string row = R"({"pid":27169,"application_name":"psql","backend_start":"2023","backend_type":"",
        "client_addr":null,"client_hostname":null,"db_name":"shop","blocking_pids":BLOCKERS,"query":" u","query_id":0,
        "query_start":null,"query_age":"","query_age_sec":0,"status":"STATUS","tx_age":"","tx_age_sec":0,
        "user_name":"ap","wait":"Lock:tuple","wait_age":"","blocked_obj_list":[],"xid":null})";
    const auto make = [&](std::string_view blockers, std::string_view status) {
        std::string r = row;
        // 8 and 6 are the lengths of the two placeholders.
        r.replace(r.find("BLOCKERS"), 8, blockers);
        r.replace(r.find("STATUS"), 6, status);
        return r;
    };
    // The earlier row waits for 7, the later and kept row for nobody.
    ASSERT_TRUE(take(http_reply(200, envelope("[" + make("[7]", "first") + "," + make("[]", "second") + "]"))).empty());
    ASSERT_EQ(state.process_list->processes.size(), 1u);
    EXPECT_EQ(state.process_list->processes.at(27169)->status, "second");
    EXPECT_TRUE(state.lock_graph.nodes.empty()) << "node 7 is named by no kept row";

    // The other order: the kept row is the blocked one, under its blocker.
    ASSERT_TRUE(take(http_reply(200, envelope("[" + make("[]", "first") + "," + make("[7]", "second") + "]"))).empty());
    const auto& nodes = state.lock_graph.nodes;
    // Session 27169 and its blocker 7. There is no root, since 7 has no record of its own.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_TRUE(nodes.at(7)->children.contains(27169));
    // Node and table must refer to the same object, for the selection is passed between them.
    EXPECT_EQ(nodes.at(27169)->payload_as<LockNode>()->process.lock(), state.process_list->processes.at(27169));
}

TEST_F(Sessions, ListFailuresKeepTheSessionsAndStayUntilTheNextRequest) {
    struct Case {
        const char* what;
        net::Reply reply;
        std::string log;   // a line that must be logged
        std::string kept;  // the hover detail of the later frames
    };
    const std::string prefix = "velk::tree::instance::database::sessions ";
    const Case cases[] = {
        {"output a string", http_reply(200, envelope("\"[]\"")), prefix + "LockList: parse error: ", ""},
        {"refused", http_reply(200, R"({"result_code":3,"output":"permission denied"})"),
         prefix + "LockList: parse error: permission denied", "permission denied"},
        {"no result code", http_reply(200, R"({"output":[]})"), prefix + "LockList: parse error: No result code",
         "No result code"},
        {"not utf-8", http_reply(200, std::string("{\"result_code\":0,\"output\":[\"\xc3\"]}")),
         prefix + "LockList: parse error: reply body is not valid UTF-8", "reply body is not valid UTF-8"},
        {"http 500", http_reply(500, "oops", "Internal Server Error"), prefix + "active-sessions -> get_list - 500",
         "oops"},
        {"transport", net::Reply(std::unexpected(std::string("connection refused"))),
         prefix + "active-sessions -> connection refused", "connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a good list, so there are sessions to lose.
        load_chain();
        // The address is enough: a reply that replaced the list would leave another object here.
        const ProcessList* before = state.process_list.get();
        // Cleared by hand, so that a failed reply which marked the graph as ready would be
        // noticed.
        state.lock_graph_ready = false;
        test::LogCapture log("error", test::LogCapture::Level::Left);
        const auto first = take(c.reply);
        ASSERT_EQ(first.size(), 1u);
        // The first mark depends on the kind of failure; later frames show the same Failed mark
        // for all of them.
        EXPECT_NE(first[0].mark, ui::RequestMark::None);
        const auto lines = log.lines();
        // Matched by its beginning, since the parser's own wording may follow.
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(c.log); }))
            << (lines.empty() ? "" : lines[0]);
        // Several frames, because the failure must stay and not vanish after it was shown once.
        for (int frame = 0; frame < 3; ++frame) {
            const auto later = poll_sessions(state);
            ASSERT_EQ(later.size(), 1u);
            EXPECT_EQ(later[0].mark, ui::RequestMark::Failed);
            EXPECT_EQ(later[0].name, "active-sessions");
            // An empty text means that the detail is not checked, as for the parser's own message.
            if (!c.kept.empty()) {
                EXPECT_EQ(later[0].detail, c.kept);
            }
        }
        EXPECT_EQ(state.process_list.get(), before) << "the previous sessions stay";
        EXPECT_FALSE(state.lock_graph_ready);
        // None of these failures may log the user out, queue a message or open the login.
        EXPECT_EQ(state.agent->ticket, "T");
        EXPECT_TRUE(state.agent->messages.empty());
        EXPECT_FALSE(state.agent->login_open);
        // Takes the place of the next request, which is what ends a kept failure, so the next case
        // starts clean.
        state.list_request.reset();
        state.list_error.reset();
    }
}

TEST_F(Sessions, TheActionWaitsWhileTheListShowsAKeptFailure) {
    // Leaves a kept list failure behind; the marks do not matter here.
    take(http_reply(500, "oops"));
    // Already answered, so only the order of work within poll_sessions can hold this reply back.
    state.action_request = answered("pg-cancel-backend", http_reply(200, envelope("true")));
    EXPECT_EQ(poll_sessions(state).size(), 1u) << "only the list's mark";
    EXPECT_TRUE(state.action_request) << "the action's reply is not taken";
}

// Against the test agent: what goes out and what comes back.
struct SessionsWire : Sessions {
    test::TestAgent server;
    // The base constructor has made the agent and the server member is running by now. This is the
    // agent's port; the port inside conn_str is the database's and stays as it was.
    SessionsWire() { state.agent->port = server.port(); }
    // Spliced into the expected bodies. The order of the members counts, because bodies are
    // compared as text.
    std::string conn = R"("conn_str":{"host":"127.0.0.1","port":5432,"dbname":"shop","user":"velk"})";
};

TEST_F(SessionsWire, RequestsReplaceEachOtherAndCarryTheExactBody) {
    // Slow enough that the first frames find the reply outstanding.
    server.on_preset("active-sessions", {200, "OK", envelope(chain()), "application/json",
                                         std::chrono::milliseconds(300)});
    // Both requests reach the server, but the state keeps the second alone and the first reply is
    // never shown.
    request_active_sessions(state);
    request_active_sessions(state);
    ASSERT_TRUE(server.wait_for_requests(2));
    for (const auto& r : server.requests())
        EXPECT_EQ(r.body, R"({"name":"active-sessions",)" + conn + R"(,"ticket":"T"})");
    // A limit, so that a lost reply fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool saw_pending = false;
    // A good reply clears list_request and ends the loop. A failed one would show a mark other
    // than Pending.
    while (state.list_request && std::chrono::steady_clock::now() < until) {
        const auto marks = poll_sessions(state);
        if (!marks.empty()) {
            EXPECT_EQ(marks[0].mark, ui::RequestMark::Pending);
            EXPECT_EQ(marks[0].name, "active-sessions");
            EXPECT_EQ(state.process_list->processes.size(), 0u) << "the previous list stays meanwhile";
            EXPECT_FALSE(state.lock_graph_ready);
            saw_pending = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without this the test could pass with the checks in the loop never run.
    EXPECT_TRUE(saw_pending);
    EXPECT_FALSE(state.list_request);
    EXPECT_EQ(state.process_list->processes.size(), 5u);
    EXPECT_TRUE(state.lock_graph_ready);
}

TEST_F(SessionsWire, ActionsCarryThePidRefusalsShowAndTheListIsRefreshed) {
    server.on_preset("active-sessions", {200, "OK", envelope("[]")});
    // A refusal by the database arrives as HTTP 200 with a result code other than zero, whereas
    // the terminate preset fails at the HTTP level. The two are treated differently below.
    server.on_preset("pg-cancel-backend",
                     {200, "OK", R"({"result_code":1,"output":"must be a superuser to cancel superuser query"})"});
    server.on_preset("pg-terminate-backend", {403, "Forbidden", "no"});
    run_preset_with_pid(state, kCancelBackend, 27169);
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_EQ(server.requests()[0].body,
              R"({"name":"pg-cancel-backend",)" + conn + R"(,"params":{"pid":27169},"ticket":"T"})");
    // Waits until the reply is there, so that the single poll below takes it.
    ASSERT_NE(test::wait_for_reply(*state.action_request), nullptr);
    {
        test::LogCapture log("error", test::LogCapture::Level::Left);
        const auto marks = poll_sessions(state);
        ASSERT_EQ(marks.size(), 1u);
        // The refusal is Failed from its first frame, unlike an HTTP failure, which starts as
        // HttpFailed.
        EXPECT_EQ(marks[0].mark, ui::RequestMark::Failed);
        EXPECT_EQ(marks[0].name, "pg-cancel-backend");
        // The detail is the result code, a colon and the server's text.
        EXPECT_EQ(marks[0].detail, "1: must be a superuser to cancel superuser query");
        EXPECT_FALSE(log.lines().empty());
    }
    // The poll that took the action's reply has itself sent the list request.
    ASSERT_TRUE(state.list_request) << "refreshed although refused";
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(server.requests().size(), 2u);
    ASSERT_NE(test::wait_for_reply(*state.list_request), nullptr);
    const auto after = poll_sessions(state);
    // The good list reply leaves no mark, so the one left is the action's.
    ASSERT_EQ(after.size(), 1u) << "the refusal stays until the next action";
    EXPECT_EQ(after[0].detail, "1: must be a superuser to cancel superuser query");

    // From here on the body must do without the ticket.
    state.agent->ticket.clear();
    run_preset_with_pid(state, kTerminateBackend, 26748);
    ASSERT_TRUE(server.wait_for_requests(3));
    std::string terminate;
    // Picked by preset, so the test does not depend on the order in which requests arrived.
    for (const auto& r : server.requests())
        if (r.preset == "pg-terminate-backend") terminate = r.body;
    EXPECT_EQ(terminate, R"({"name":"pg-terminate-backend",)" + conn + R"(,"params":{"pid":26748}})")
        << "no ticket member without a ticket";
    ASSERT_NE(test::wait_for_reply(*state.action_request), nullptr);
    test::LogCapture log("error", test::LogCapture::Level::Left);
    // The first poll takes the reply and logs it; the next one reports what was kept.
    poll_sessions(state);
    EXPECT_TRUE(has_line(log.lines(), "velk::tree::instance::database::sessions pg-terminate-backend -> update_list - 403"));
    EXPECT_EQ(poll_sessions(state).back().detail, "no") << "the body stays as the hover text";
}

TEST_F(Sessions, A403OnCancelIsLoggedAndKept) {
    test::LogCapture log("error", test::LogCapture::Level::Left);
    // The body is empty here, so the status is all there is to log.
    const auto marks = act(http_reply(403, "", "Forbidden"));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].mark, ui::RequestMark::HttpFailed);
    EXPECT_TRUE(has_line(log.lines(), "velk::tree::instance::database::sessions pg-cancel-backend -> update_list - 403"));
    EXPECT_FALSE(state.list_request) << "a failed action does not refresh";
    // From the second frame the kept failure has the general mark.
    EXPECT_EQ(poll_sessions(state)[0].mark, ui::RequestMark::Failed);
}

// The filter: one list, a table of filter records and the pids they keep.
TEST_F(Sessions, FiltersKeepTheRightRows) {
    // Four sessions whose texts overlap on purpose: 12 is part of 120 and 5123, two statuses begin
    // with idle, and one session has no query id.
    LockList list;
    const auto add = [&](std::uint64_t pid, std::string status, std::string query, std::optional<std::string> qid,
                         std::string wait_age) {
        Process p;
        p.pid = pid;
        p.status = std::move(status);
        p.query = std::move(query);
        p.query_id = std::move(qid);
        p.wait_age = std::move(wait_age);
        list.push_back(std::move(p));
    };
    add(12, "active", "select 1", "-2991956809982155314", "00:00:01");
    add(21, "Idle in transaction", "begin;\nUPDATE orders set x = 1", std::nullopt, "");
    add(120, "active", "", "7", "00:10:00");
    add(5123, "idle", "select\n\n", "105", "");
    // Installs the list directly, without a reply, and builds the rows that the filter works on.
    load_sessions(state, std::move(list));
    ProcessList& pl = *state.process_list;
    using Pids = std::vector<std::uint64_t>;
    // An empty filter keeps all rows, in pid order.
    EXPECT_EQ(matching_pids(pl), (Pids{12, 21, 120, 5123}));
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*set)(Process&);
        Pids kept;
    };
    // A filter matches any part of a text, in either case: "12" keeps 12, 120 and 5123 but not 21.
    // A session without a query id counts as id 0, so "0" keeps 21 beside 12 and 5123, whose ids
    // hold that digit. Text is not trimmed: a single space is a filter, and keeps the one status
    // that has spaces in it.
    const Case cases[] = {
        {"pid", [](Process& f) { f.pid_str = "12"; }, {12, 120, 5123}},
        {"query id 0", [](Process& f) { f.query_id_str = "0"; }, {12, 21, 5123}},  // 12's id holds a 0
        {"negative query id", [](Process& f) { f.query_id_str = "-29"; }, {12}},
        {"status in capitals", [](Process& f) { f.status = "IDLE"; }, {21, 5123}},
        {"query inside a later line", [](Process& f) { f.query = "update"; }, {21}},
        {"wait age", [](Process& f) { f.wait_age = ":10"; }, {120}},
        {"a space", [](Process& f) { f.status = " "; }, {21}},
    };
    for (const Case& c : cases) {
        // Starts from an empty filter, so that each case tests one field.
        pl.filter = Process{};
        c.set(pl.filter);
        EXPECT_TRUE(filter_is_set(pl.filter)) << c.what;
        EXPECT_EQ(matching_pids(pl), c.kept) << c.what;
    }
    pl.filter = Process{};
    EXPECT_FALSE(filter_is_set(pl.filter));
    EXPECT_EQ(matching_pids(pl).size(), 4u);

    struct Lines {
        std::string_view text;
        std::size_t count;
    };
    // A final newline ends a line and does not open another: "a\n" is one line, "a\nb" two, and an
    // empty text none.
    for (const Lines& l : {Lines{"", 0}, Lines{"a", 1}, Lines{"a\n", 1}, Lines{"a\nb", 2}, Lines{"\n", 1}})
        EXPECT_EQ(query_line_count(l.text), l.count) << l.text;
}

// Drawn headless: the table, its button, row clicks and the query tooltip.
struct SessionsGui : Sessions {
    test::GuiHarness gui{{1400, 900}};
    test::FakeFileDialog dialog;
    const info_rows::Language& lang = info_rows::english();
    std::string text;
    // Set for a single frame by drawn(), so that other frames are drawn without recording text.
    bool capture = false;
    // Refreshed by each frame of processes(). It is null until the first one, so cell() needs a
    // drawn frame.
    ImGuiTable* table = nullptr;

    // Returns a function that draws one frame, since the harness calls it again for each frame of
    // a click or wait.
    std::function<void()> tab() {
        return [this] {
            ui::Window w("sessions", nullptr, ImGuiWindowFlags_NoSavedSettings);
            const auto draw = [&] { show_sessions_tab(state, lang, dialog); };
            if (capture)
                text = test::capture_text(draw);
            else
                draw();
        };
    }
    std::function<void()> processes() {
        return [this] {
            // A fixed place and size, so that the positions from cell() stay valid from frame to
            // frame.
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1400, 600});
            ui::Window w("procs", nullptr, ImGuiWindowFlags_NoSavedSettings);
            const auto draw = [&] { processes_toolbar(*state.process_list, *state.query_views, lang); };
            if (capture)
                text = test::capture_text(draw);
            else
                draw();
            // The id depends on the window being drawn, so the table must be looked up before w
            // closes.
            table = ImGui::TableFindByID(ImGui::GetID("##filter_table"));
        };
    }
    // The centre of body row `row` (of `rows` shown) in column `column`.
    ImVec2 cell(int row, int rows, int column) {
        const float h = table->RowPosY2 - table->RowPosY1;
        const float y = table->RowPosY1 - static_cast<float>(rows - 1 - row) * h + h / 2;
        const ImGuiTableColumn& col = table->Columns[column];
        return {col.MinX + 8.0f, y};
    }
    // Draws one frame with capture on. The function passed must be tab() or processes(), as these
    // look at the flag.
    std::string drawn(const std::function<void()>& draw) {
        capture = true;
        gui.frame(draw);
        capture = false;
        return text;
    }
    // The text `inner` draws in a window of its own.
    std::string drawn_in(const char* window, const std::function<void()>& inner) {
        std::string out;
        gui.frame([&] {
            ui::Window w(window, nullptr, ImGuiWindowFlags_NoSavedSettings);
            out = test::capture_text(inner);
        });
        return out;
    }
};

TEST_F(SessionsGui, TableShowsCellsClicksSelectAndTheQueryCellHoversTheQuery) {
    load_chain();
    // The first frames settle the column widths, and cell() reads the table as the last frame left
    // it.
    gui.frames(3, processes());
    const std::string shown = drawn(processes());
    for (const char* expected : {"25011", "26748", "idle in transaction", "-2991956809982155314", "1 LOC",
                                 "00:01:30", "Clear Filters", "Query Age"})
        EXPECT_NE(shown.find(expected), std::string::npos) << expected;
    ASSERT_NE(table, nullptr);
    // Rows are in pid order, so row 2 is the third lowest pid, 26995.
    gui.click(cell(2, 5, 2), processes());
    auto chosen = state.process_list->selected.lock();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->pid, 26995u);
    gui.click(cell(3, 5, 0), processes());
    EXPECT_EQ(state.process_list->selected.lock()->pid, 27169u) << "another row moves the selection";

    // Column 8 holds the line counts and row 1 is session 26748.
    gui.move_mouse(cell(1, 5, 8));
    gui.frames(2, processes());
    EXPECT_FALSE(state.query_views->views.empty()) << "hovering the LOC cell opens the query viewer";
    EXPECT_TRUE(state.query_views->views.contains(26748u));
    // The hover shows the query alone: a button in a tooltip is gone as the
    // pointer moves to it. The detail panel has Explain.
    const std::string tip = test::drawn_glyphs("##Tooltip");
    EXPECT_NE(tip.find("status='paid'"), std::string::npos) << tip;
    EXPECT_EQ(tip.find("Explain"), std::string::npos) << tip;
}

// A one-line query of 340 characters, hovered on its row's line count in
// a 900 x 550 window: the tooltip and its code view stay inside the
// window, the line cut with the mark where the view ends, inside a word or
// where one piece of the highlighting ends (every column of "x,x,...").
TEST_F(Sessions, TheHoverOfALongOneLineQueryFitsTheWindow) {
    // Two shapes of text: words with spaces, where the cut falls inside a word, and short pieces,
    // where it can fall between two pieces.
    std::string words = "SELECT order_id, customer_id, placed_at, shipped_at, total_cents FROM shop.orders WHERE ";
    while (words.size() < 340) words += "customer_id = " + std::to_string(words.size()) + " OR ";
    std::string pieces = "SELECT ";
    while (pieces.size() < 340) pieces += "x,";
    for (std::string query : {words, pieces}) {
        SCOPED_TRACE(query.substr(0, 20));
        // The loops may overshoot, so both texts are cut to exactly 340 characters.
        query.resize(340);
        load_chain();
        // Changed in place after loading. The row's count was made from the old query and still
        // reads 1 LOC, which is right for this one too.
        state.process_list->processes.at(26748u)->query = query;
        // A new harness for each query, so no hover or scroll is carried over. The window is
        // smaller than the one SessionsGui opens.
        test::GuiHarness gui{{900, 550}};
        ImGuiTable* table = nullptr;
        const auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({900, 550});
            ui::Window w("procs", nullptr, ImGuiWindowFlags_NoSavedSettings);
            processes_toolbar(*state.process_list, *state.query_views, info_rows::english());
            table = ImGui::TableFindByID(ImGui::GetID("##filter_table"));
        };
        gui.frames(3, draw);
        ASSERT_NE(table, nullptr);
        // The table scrolled sideways to its line counts.
        ImGuiWindow* inner = table->InnerWindow;
        // Turns the column's screen position into a scroll offset, less a margin. With MinX at
        // 1300, the window at 0 and no scroll yet, it scrolls to 1200 and the column shows 100
        // pixels from the left.
        ImGui::SetScrollX(inner, table->Columns[8].MinX - inner->Pos.x + inner->Scroll.x - 100.0f);
        gui.frames(2, draw);
        // Written without its space, because a space draws no glyph to be found.
        const std::optional<ImVec2> loc = test::drawn_text_at("procs", "1LOC");
        ASSERT_TRUE(loc) << test::drawn_glyphs("procs");
        gui.move_mouse({loc->x + 2.0f, loc->y + 3.0f});
        gui.frames(3, draw);
        ASSERT_TRUE(state.query_views->views.contains(26748u)) << "the long query is the one hovered";
        int tips = 0;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            // A child window's name begins with its parent's, so the code view inside the tooltip
            // is counted too. Windows of earlier frames stay in the list but are not Active.
            if (!w->Active || !std::string_view(w->Name).starts_with("##Tooltip_00")) continue;
            ++tips;
            SCOPED_TRACE(w->Name);
            EXPECT_GE(w->Pos.x, 0.0f);
            EXPECT_GE(w->Pos.y, 0.0f);
            EXPECT_LE(w->Pos.x + w->Size.x, 900.0f);
            EXPECT_LE(w->Pos.y + w->Size.y, 550.0f);
        }
        EXPECT_EQ(tips, 2) << "the tooltip and its code view";
        const std::optional<ImVec2> mark = test::drawn_text_at("##Tooltip", ui::cut_mark());
        ASSERT_TRUE(mark) << test::drawn_glyphs("##Tooltip");
        // One font size is taken as the width of the mark.
        EXPECT_LE(mark->x + ImGui::GetFontSize(), 900.0f) << "the mark is in view";
    }
}

TEST_F(SessionsGui, ClearFiltersAsDrawnShowsEveryRowAgain) {
    load_chain();
    gui.frames(3, processes());
    // The cache is filled while drawing, so its count is read after frames, here and below.
    const std::size_t all = state.process_list->cache.kept().size();
    ASSERT_GT(all, 1u);
    // Set directly instead of typed; the toolbar applies it when it draws next.
    state.process_list->filter.pid_str = "25011";
    gui.frames(2, processes());
    ASSERT_EQ(state.process_list->cache.kept().size(), 1u);
    // The condition tells that the press reached the button: the filter is empty again.
    ASSERT_TRUE(test::activate_anywhere(gui, "###clear_filters", processes(),
                                        [&] { return !filter_is_set(state.process_list->filter); }));
    gui.frames(2, processes());
    EXPECT_EQ(state.process_list->cache.kept().size(), all);
}

TEST_F(SessionsGui, DetailRowsBlockedObjectsAndExplain) {
    load_chain();
    const auto& processes = state.process_list->processes;
    const Process& alter = *processes.at(27169);
    // Drawn into a window of its own, so the text found comes from the detail view and not from
    // the table.
    const std::string detail = drawn_in("detail", [&] { session_detail_view(state, alter, lang); });
    for (const char* expected : {"27169", "Cancel Query", "Terminate Connection", "Backend Start", "2026-12-15 3:11:40",
                                 "Blocked Objects", "Table", "AccessExclusiveLock", "sales.orders", "Explain"})
        EXPECT_NE(detail.find(expected), std::string::npos) << expected;
    EXPECT_EQ(detail.find("Query Id"), std::string::npos) << "no query id, no row";
    EXPECT_EQ(detail.find("XID"), std::string::npos);
    EXPECT_EQ(detail.find("Client Address"), std::string::npos) << "empty texts have no row";

    const Process& idle = *processes.at(26748);
    const std::string idle_detail = drawn_in("detail", [&] { session_detail_view(state, idle, lang); });
    EXPECT_NE(idle_detail.find("-2991956809982155314"), std::string::npos) << "signed ids as sent";
    EXPECT_EQ(idle_detail.find("Blocked Objects"), std::string::npos);

    const auto explain = [&] {
        ui::Window w("explain", nullptr, ImGuiWindowFlags_NoSavedSettings);
        query_code_view(idle, *state.query_views);
    };
    // The button must have been drawn once before it can be activated by id, and a further frame
    // lets the view act on the press.
    gui.frame(explain);
    gui.activate(test::GuiHarness::id_in("explain", {"Explain##explain_query"}), explain);
    gui.frame(explain);
    // The first star gives the cell's optional, the second its text. The button was drawn for one
    // process, yet the state sees the query because they share the cell.
    ASSERT_TRUE(*state.pending_explain_sql);
    EXPECT_EQ(**state.pending_explain_sql, idle.query);
}

TEST_F(SessionsGui, ActionsGoOutOnlyFromTheirPopUp) {
    test::TestAgent server;
    state.agent->port = server.port();
    // Answers whatever preset arrives, including the list refresh that follows an action.
    server.on_other({200, "OK", envelope("[]")});
    load_chain();
    const Process& p = *state.process_list->processes.at(26995);
    const auto draw = [&] {
        ui::Window w("actions", nullptr, ImGuiWindowFlags_NoSavedSettings);
        process_actions(state, p, lang);
    };
    gui.frame(draw);
    // The buttons have the same id text for each action, so the preset's name is the seed that
    // tells cancel from terminate.
    const ImGuiID seed = test::GuiHarness::id_in("actions", {"pg-terminate-backend"});
    gui.activate(ImHashStr("###action", 0, seed), draw);
    gui.frame(draw);
    EXPECT_FALSE(state.action_request) << "the first button only opens the pop-up";
    const ImGuiID popup_id = ImHashStr("confirm", 0, seed);
    char name[32];
    // The library names a pop-up window after its id in eight hex digits, which is how it can be
    // found here.
    std::snprintf(name, sizeof name, "##Popup_%08x", popup_id);
    ImGuiWindow* popup = test::GuiHarness::window(name);
    ASSERT_NE(popup, nullptr);
    // A closed pop-up keeps its window object, so finding it is not enough.
    EXPECT_TRUE(popup->Active) << "the pop-up is open";
    // Only this second button, inside the pop-up, sends the request.
    gui.activate(test::GuiHarness::id_in(name, {"###confirmed"}), draw);
    gui.frame(draw);
    ASSERT_TRUE(state.action_request);
    EXPECT_EQ(state.action_request->name, "pg-terminate-backend");
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_EQ(server.requests()[0].body,
              R"({"name":"pg-terminate-backend","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"shop",)"
              R"("user":"velk"},"params":{"pid":26995},"ticket":"T"})");
}

// The detail panel opens 200 px wide: both action buttons stay inside it,
// the second below the first, in both languages; a wide panel keeps one row.
TEST_F(SessionsGui, ActionButtonsStayInsideANarrowDetailPanel) {
    load_chain();
    const Process& p = *state.process_list->processes.at(26995);
    struct Case {
        float width;
        const info_rows::Language* language;
        bool one_row;
    };
    // Labels differ in length between the languages, so the narrow width is tried with both.
    for (const Case c : {Case{200.0f, &info_rows::english(), false}, Case{200.0f, &info_rows::russian(), false},
                         Case{700.0f, &info_rows::english(), true}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " px, " << c.language->code);
        const auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({c.width, 300});
            ui::Window w("actions_narrow", nullptr, ImGuiWindowFlags_NoSavedSettings);
            process_actions(state, p, *c.language);
        };
        gui.frames(3, draw);
        ImGuiWindow* w = test::GuiHarness::window("actions_narrow");
        ASSERT_NE(w, nullptr);
        // The content must fit between the paddings of both sides; half a pixel allows for
        // rounding.
        EXPECT_LE(w->ContentSize.x, w->Size.x - 2.0f * w->WindowPadding.x + 0.5f) << "no button past the edge";
        // Height counted in button rows. With a button of 19 and a gap of 4, one row gives 19/23,
        // about 0.8, and two give 42/23, about 1.8, so 1.5 lies between them.
        const float rows = w->ContentSize.y / ImGui::GetFrameHeightWithSpacing();
        EXPECT_EQ(rows < 1.5f, c.one_row) << w->ContentSize.x << " " << w->ContentSize.y;
    }
}

TEST_F(SessionsGui, TheComboFocusesATreeAndSelectionsFollowEachOther) {
    load_chain();
    graph_view::GraphView& g = state.lock_graph;
    // The choices are the whole forest and each blocker that stands directly below the root.
    EXPECT_EQ(lock_tree_choices(g), (std::vector<std::uint64_t>{0, 26748}));
    // Choosing a tree moves both the root of the drawing and the selection.
    focus_lock_tree(g, 26748);
    EXPECT_EQ(g.root.lock()->id, 26748u);
    EXPECT_EQ(g.selection.lock()->id, 26748u);
    EXPECT_EQ(g.drawn_nodes().size(), 4u) << "the blocker and the sessions below it";
    focus_lock_tree(g, 0);
    EXPECT_EQ(g.drawn_nodes().size(), 5u) << "\"Locks\" shows the whole forest";
    // An id without a node clears both instead of keeping the old tree.
    focus_lock_tree(g, 999);
    EXPECT_TRUE(g.root.expired());
    EXPECT_TRUE(g.selection.expired());

    // Table to graph: a session in the graph is highlighted, one outside
    // clears the graph's selection.
    ProcessList& list = *state.process_list;
    list.selected = list.processes.at(27201);
    graph_selection_from_table(state);
    EXPECT_EQ(g.selection.lock()->id, 27201u);
    // The launcher holds and awaits no lock, so it has no node to highlight.
    list.selected = list.processes.at(25011);
    graph_selection_from_table(state);
    EXPECT_TRUE(g.selection.expired());
    // Graph to table: a node picks its session; the root clears the table.
    g.selection = g.nodes.at(26995);
    table_selection_from_graph(state);
    EXPECT_EQ(list.selected.lock()->pid, 26995u);
    g.selection = g.nodes.at(0);
    table_selection_from_graph(state);
    EXPECT_TRUE(list.selected.expired());

    // The whole tab draws, with the detail panel once a row is chosen.
    gui.frames(3, tab());
    list.selected = list.processes.at(27169);
    gui.frames(3, tab());
    const std::string shown = drawn(tab());
    EXPECT_NE(shown.find("Terminate Connection"), std::string::npos);
    EXPECT_NE(shown.find("Locks"), std::string::npos);
    // Nothing here called graph_selection_from_table: drawing the tab carried the row's selection
    // over to the graph.
    EXPECT_EQ(state.lock_graph.selection.lock()->id, 27169u);
}


// The lock graph below the processes list keeps a share of the tab as the
// window changes and, with the divider dragged as far down as it goes,
// still its chooser row and four lines of graph.
TEST_F(SessionsGui, TheLockGraphKeepsItsPartOfTheTab) {
    load_chain();
    // The draw function reads this by reference, so changing it resizes the window from the next
    // frame on.
    ImVec2 size{1380, 830};
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(size);
        ui::Window w("sessions_host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
        show_sessions_tab(state, lang, dialog);
    };
    // The child window named `name` (the last part of its path, up to its hash).
    const auto window = [](std::string_view name, const ImGuiWindow* parent) -> ImGuiWindow* {
        for (ImGuiWindow* w : GImGui->Windows) {
            const std::string_view full = w->Name;
            const std::string_view last = full.substr(full.rfind('/') + 1);
            if (w->Active && last.starts_with(name) && (!parent || w->ParentWindow == parent)) return w;
        }
        return nullptr;
    };
    const auto host = [&] { return test::GuiHarness::window("sessions_host"); };
    // The page beside the session's detail panel, which is closed here.
    const auto page = [&] { return window("rest_", host()); };
    // Drawn once first, because the line height below comes from the font in use.
    gui.frame(draw);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const auto graph_height = [&] {
        ImGuiWindow* graph = window("##graph_area", nullptr);
        // A missing graph counts as height 0, so the comparisons fail instead of reading a null
        // pointer.
        return graph ? graph->Size.y : 0.0f;
    };
    // Back to the first size at the end, to show that the list regains its share after having been
    // small.
    for (const ImVec2 step : {ImVec2{1380, 830}, ImVec2{680, 380}, ImVec2{1380, 830}}) {
        SCOPED_TRACE(::testing::Message() << step.x << "x" << step.y);
        size = step;
        gui.frames(3, draw);
        const float tab = host()->ContentRegionRect.GetHeight();
        ImGuiWindow* list = window("side_", page());
        ASSERT_NE(list, nullptr);
        // Measured against the host's content area, which is a little smaller than the window
        // itself.
        EXPECT_NEAR(list->Size.y, 0.4f * tab, 8.0f) << "the list has its share of the tab";
        EXPECT_GE(graph_height(), 4.0f * line);
    }

    // Dragged down as far as it goes in the small window.
    size = {680, 380};
    gui.frames(3, draw);
    ImGuiWindow* rest = window("rest_", page());
    ASSERT_NE(rest, nullptr);
    // The divider lies in the gap just above the lower area.
    const ImVec2 divider{300.0f, rest->Pos.y - 3.0f};
    gui.move_mouse(divider);
    // A frame with the mouse over the divider comes before the press, so that the press finds it
    // hovered.
    gui.frame(draw);
    gui.press_mouse();
    gui.frame(draw);
    // Five steps of 80 pixels make 400, more than the window's height of 380, so the drag ends at
    // the limit.
    for (int i = 1; i <= 5; ++i) {
        gui.move_mouse({divider.x, divider.y + 80.0f * static_cast<float>(i)});
        gui.frame(draw);
    }
    gui.release_mouse();
    gui.frames(2, draw);
    const float tab = host()->ContentRegionRect.GetHeight();
    // Looked up again, since the areas were laid out anew during the drag.
    rest = window("rest_", page());
    ASSERT_NE(rest, nullptr);
    // Makes sure that the drag took hold; otherwise the limits below would be met without it.
    EXPECT_GT(window("side_", page())->Size.y, 0.4f * tab + 4.0f) << "the divider went down";
    EXPECT_GE(rest->Size.y, 0.2f * tab - 1.0f) << "a fifth of the tab";
    EXPECT_GE(graph_height(), 4.0f * line) << "four lines of graph under the chooser";
    // Being tall enough does not help if the graph runs out of its area, so its lower edge is
    // checked too.
    EXPECT_LE(window("##graph_area", nullptr)->Pos.y + graph_height(), rest->Pos.y + rest->Size.y + 1.0f);
}

// A session chosen in a list scrolled down opens the detail panel beside the
// list: the list keeps its window, so the chosen row stays where it was
// clicked, in the columns it had; letting it go keeps them too.
TEST_F(SessionsGui, ChoosingASessionKeepsTheListWhereItWasScrolled) {
    load_chain();
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        // Small enough that five rows do not fit and the list has to scroll.
        ImGui::SetNextWindowSize({680, 380});
        ui::Window w("sessions_host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
        show_sessions_tab(state, lang, dialog);
    };
    // A table that scrolls has a child window whose name contains the table's id; that window
    // holds the scroll position.
    const auto list_window = []() -> ImGuiWindow* {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find("##filter_table") != std::string_view::npos) return w;
        return nullptr;
    };
    gui.frames(3, draw);
    ImGuiWindow* before = list_window();
    ASSERT_NE(before, nullptr);
    ASSERT_GT(before->ScrollMax.y, 0.0f) << "more sessions than rows in sight";
    // Takes effect when the window is next drawn, so the value is read after two more frames.
    ImGui::SetScrollY(before, before->ScrollMax.y);
    gui.frames(2, draw);
    const float scrolled = before->Scroll.y;
    ASSERT_GT(scrolled, 0.0f);
    // The name holds the path of the parents, so an equal name later means that the list was not
    // moved into another window.
    const std::string name = before->Name;

    ProcessList& list = *state.process_list;
    // The last row, which is in view when the list is scrolled to its end.
    list.selected = list.rows.back().process;
    gui.frames(3, draw);
    ASSERT_NE(list_window(), nullptr);
    EXPECT_EQ(list_window()->Name, name) << "the same list window";
    EXPECT_NEAR(list_window()->Scroll.y, scrolled, 1.0f) << "still scrolled to the chosen row";

    // Closes the detail panel, the other change of layout that must not touch the list.
    list.selected.reset();
    gui.frames(3, draw);
    ASSERT_NE(list_window(), nullptr);
    EXPECT_EQ(list_window()->Name, name);
    EXPECT_NEAR(list_window()->Scroll.y, scrolled, 1.0f);
}

// The loop draws only after events and after frames a layout asks for: the
// whole tab, its filtered list and lock graph included, asks for none once
// it has settled, so an idle console draws nothing.
TEST_F(SessionsGui, ASettledTabAsksForNoMoreFrames) {
    load_chain();
    ui::FrameRequest request;
    // Installed as a pointer to a local, so it has to be taken out again before the test ends.
    ui::install_frame_request(&request);
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 550});
        ui::Window w("sessions_host", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
        show_sessions_tab(state, lang, dialog);
    };
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "a session chosen" : "none chosen");
        // The second round goes on from the settled tab, with the detail panel now open.
        if (chosen) state.process_list->selected = state.process_list->rows.back().process;
        gui.frames(20, draw);
        // Cleared after settling: requests made while the layout was still moving are allowed.
        request.wanted = false;
        gui.frames(3, draw);
        EXPECT_FALSE(request.wanted);
    }
    // No ASSERT stands above this, so it is reached even when an expectation fails.
    ui::install_frame_request(nullptr);
}

// The lock graph as the tab draws it, each node's body the query view (a
// child window of the node's window). After Close All, Open All and a
// session chosen while the graph is open, every node in view has its window
// where its rectangle says, closed nodes as narrow as their title, no two
// windows overlap, so every edge starts and ends inside the windows it joins.
TEST_F(SessionsGui, LockGraphWindowsStandOnTheirNodesAfterCloseAllOpenAllAndASelection) {
    load_chain();
    graph_view::GraphView& g = state.lock_graph;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1400, 900});
        ui::Window w("sessions_full", nullptr, ImGuiWindowFlags_NoSavedSettings);
        show_sessions_tab(state, lang, dialog);
    };
    const auto settle = [&] {
        // At least three frames, since a request for a new layout may come while drawing, and at
        // most twenty, so that a layout which never settles fails below.
        for (int i = 0; i < 20 && (g.relayout || i < 3); ++i) gui.frame(draw);
        ASSERT_FALSE(g.relayout) << "the layout never ran";
        gui.frames(2, draw);
    };
    const auto window_of = [&](std::uint64_t id) {
        // The digits have no terminator, so the string is made from the start and the end that
        // to_chars returns.
        char hex[16];
        const std::string name = "###" + graph_view::node_window_key(id) + "/" +
                                 std::string(hex, std::to_chars(hex, hex + sizeof hex, g.window_salt(), 16).ptr);
        return test::GuiHarness::window(name);
    };
    const auto toolbar_click = [&](const char* key) {
        ImGuiWindow* strip = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("lock_graph_header") != std::string_view::npos) strip = w;
        ASSERT_NE(strip, nullptr);
        // The buttons' ids are seeded with the view's address. The hash needs the bytes of the
        // pointer itself, hence a variable to take the address of.
        const graph_view::GraphView* self = &g;
        gui.activate(ImHashStr(key, 0, ImHashData(&self, sizeof self, strip->ID)), draw);
    };
    const auto check = [&](bool open) {
        // The part of the screen the graph is drawn in. Nodes outside it are skipped below, as
        // they need not have a window.
        const graph_view::Rect v = g.painter->clip;
        std::vector<std::pair<std::uint64_t, graph_view::Rect>> shown;
        for (const auto& [id, node] : g.nodes) {
            SCOPED_TRACE(id);
            EXPECT_EQ(node->open, open);
            if (!node->rect.intersects(v)) continue;
            ImGuiWindow* w = window_of(id);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->Active) << "a node in view has its window";
            EXPECT_EQ(w->Collapsed, !open);
            const graph_view::Rect drawn{{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
            // Compared exactly: even a shift of one pixel between window and node fails.
            EXPECT_EQ(drawn, node->rect) << "the window stands on its node";
            const std::string_view title = node->payload->payload_title();
            if (!open) {
                // The allowance of 80 covers what surrounds the title. A closed node that kept its
                // open width would exceed it.
                EXPECT_LT(w->Size.x, ImGui::CalcTextSize(title.data(), title.data() + title.size()).x + 80.0f);
            }
            shown.emplace_back(id, drawn);
        }
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                const graph_view::Rect& p = shown[a].second;
                const graph_view::Rect& q = shown[b].second;
                // Strict comparisons, so windows that merely touch do not count as overlapping.
                const bool overlap = p.min.x < q.max.x && q.min.x < p.max.x && p.min.y < q.max.y && q.min.y < p.max.y;
                EXPECT_FALSE(overlap) << shown[a].first << " and " << shown[b].first;
            }
        // An edge runs from the centre of the child's rectangle to the
        // centre of its parent's: each end in view lies inside its window.
        const auto drawn_at = [&](std::uint64_t id) -> std::optional<graph_view::Rect> {
            for (const auto& [sid, r] : shown)
                if (sid == id) return r;
            return std::nullopt;
        };
        for (const auto& [id, node] : g.nodes)
            for (const auto& [cid, child] : node->children)
                for (const auto& [end_id, end] : {std::pair{id, node.get()}, std::pair{cid, child.get()}}) {
                    const graph_view::Vec2 c = end->rect.centre();
                    // An end outside the view has no window to be checked against.
                    if (!v.contains(c)) continue;
                    const auto w = drawn_at(end_id);
                    EXPECT_TRUE(w && w->contains(c)) << "edge " << id << "-" << cid << " ends off node " << end_id;
                }
    };
    // Nodes start closed, so the first check needs no click.
    settle();
    check(false);
    toolbar_click("###open_all");
    settle();
    {
        SCOPED_TRACE("open all");
        check(true);
    }
    toolbar_click("###close_all");
    settle();
    {
        SCOPED_TRACE("close all");
        check(false);
    }
    // Opened again, because the selection must be tried on open nodes, which take the most room.
    toolbar_click("###open_all");
    settle();
    ProcessList& list = *state.process_list;
    list.selected = list.processes.at(27169);
    // The tab passes the chosen row on to the graph while drawing, so the nodes are checked after
    // these frames.
    settle();
    {
        SCOPED_TRACE("a session chosen while open");
        check(true);
    }
}

}  // namespace
}  // namespace velk::tree::instance::database::sessions
