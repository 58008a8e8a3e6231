// Sessions on a busy server: reading a 20,000-session reply into its table
// and lock graph, a headless frame of that table with a filter typed, and a
// 5,000-session lock graph of a 500-long chain, a 4,000-leaf star and a
// 50-session cycle, built and drawn.
#include "info_rows/language.h"
#include "stats.h"
#include "json/reader.h"
#include "net/oneshot.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "tree/instance/database/sessions/lock_graph.h"
#include "tree/instance/database/sessions/sessions_state.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <functional>

namespace {

using namespace velk::tree::instance::database::sessions;

// Builds a JSON array of n sessions with pids 1000 to 1000 + n - 1. Past the first ten, sessions
// come in tens: the one whose index ends in 0 waits for nobody and the nine after it wait for it.
// Index 37 gives pid 1037 with blocking_pids [1030]; indexes 0 to 9 and 30 give []. Every blocker
// named is therefore itself a row of the reply. With n of 0 the result is "[]".
std::string reply_of(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        const std::string blockers = i % 10 == 0 || i < 10 ? "[]" : fmt::format("[{}]", 1000 + i - i % 10);
        // The adjacent raw strings join into one format string, where doubled braces stand for
        // literal JSON braces. Its four placeholders take pid, blockers, query id and xid in that
        // order, so a field added with a placeholder must shift the arguments too.
        out += fmt::format(
            R"({{"pid":{},"application_name":"app","backend_start":"2026-12-15 06:10:02.118334+03",)"
            R"("backend_type":"client backend","client_addr":"10.0.0.1","client_hostname":null,"db_name":"shop",)"
            R"("blocking_pids":{},"query":"select * from sales.orders where id = {};","query_id":-2991956809982155314,)"
            R"("query_start":"2026-12-15 06:12:40+03","query_age":"00:00:01","query_age_sec":1,"status":"active",)"
            R"("tx_age":"00:00:01","tx_age_sec":1,"user_name":"app","wait":"Lock: relation","wait_age":"00:00:01",)"
            R"("blocked_obj_list":[{{"lock_mode":"ShareLock","object_type":"table","schema_object_name":"sales.orders"}}],)"
            R"("xid":"{}"}})",
            1000 + i, blockers, i, 35000 + i);
    }
    return out + "]";
}

// Wraps a body as a request that has already been answered: the reply is sent into the slot before
// the receiver is handed over, so poll_sessions can take it on its first call with no network or
// waiting.
velk::agent::PendingRequest answered(const std::string& body) {
    velk::net::HttpReply http;
    http.response = velk::net::Response{200, "OK", body};
    http.text = body;
    auto [sender, receiver] = velk::net::make_slot<velk::net::Reply>();
    sender.send(velk::net::Reply(std::move(http)));
    return velk::agent::PendingRequest{"active-sessions", std::nullopt, std::move(receiver), 1};
}

// The reply as the tab takes it: parse, read, table rows, map and graph.
void BM_LoadTwentyThousandSessions(benchmark::State& state) {
    const std::string body = R"({"result_code":0,"output":)" + reply_of(20000) + "}";
    for (auto _ : state) {
        // A fresh state for each iteration keeps one load from building on the last. Copying the
        // body into the reply and destroying the state at the end of the iteration both fall
        // inside the timed part.
        SessionsState sessions;
        sessions.list_request = answered(body);
        poll_sessions(sessions);
        // Without this check a reply that was rejected early would be reported as a very fast
        // load.
        if (!sessions.lock_graph_ready) state.SkipWithError("reply did not load");
        benchmark::DoNotOptimize(sessions);
    }
}
BENCHMARK(BM_LoadTwentyThousandSessions)->Unit(benchmark::kMillisecond);

// A settled frame of the processes table over 20,000 sessions with a filter
// set: the kept rows come from the cache, only visible rows are drawn.
void BM_FilteredTableFrame(benchmark::State& state) {
    SessionsState sessions;
    sessions.list_request = answered(R"({"result_code":0,"output":)" + reply_of(20000) + "}");
    poll_sessions(sessions);
    // The generated queries read "... sales.orders where id = N;". Taken as a substring without
    // regard to case, this text fits the ids that begin with 1: 1 + 10 + 100 + 1,000 + 10,000 =
    // 11,111 of the 20,000. The "kept" counter below reports the number really kept, so a filter
    // that stopped matching would show there.
    sessions.process_list->filter.query = "ORDERS where id = 1";
    velk::test::GuiHarness gui({1400, 900});
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1400, 900});
        velk::ui::Window w("table", nullptr, ImGuiWindowFlags_NoSavedSettings);
        processes_toolbar(*sessions.process_list, *sessions.query_views, velk::info_rows::english());
    };
    // These untimed frames take the first-frame work, such as filtering the rows, out of the
    // measurement.
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
    state.counters["kept"] = static_cast<double>(sessions.process_list->cache.kept().size());
}
BENCHMARK(BM_FilteredTableFrame)->Unit(benchmark::kMillisecond);

// Holds the state, harness and draw callback of one filtered table together, so that two sizes can
// be alive in the same benchmark. The callback captures this, so an object must stay where it was
// constructed: a copy or a move would leave draw pointing at the old one.
struct FilteredProcesses {
    SessionsState sessions;
    velk::test::GuiHarness gui{{1400, 900}};
    std::function<void()> draw;
    explicit FilteredProcesses(int n) {
        sessions.list_request = answered(R"({"result_code":0,"output":)" + reply_of(n) + "}");
        poll_sessions(sessions);
        sessions.process_list->filter.query = "ORDERS where id = 1";
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1400, 900});
            velk::ui::Window w("table", nullptr, ImGuiWindowFlags_NoSavedSettings);
            processes_toolbar(*sessions.process_list, *sessions.query_views, velk::info_rows::english());
        };
        gui.frames(3, draw);
    }
};

// The filtered processes table over 20,000 and 200,000 sessions.
void BM_FilteredTableFrameTwoSizes(benchmark::State& state) {
    // Both tables are loaded and settled before timing starts. As the same number of rows is
    // visible in each, a ratio near 1 means that a frame's cost does not depend on the rows off
    // screen.
    FilteredProcesses small(20000), large(200000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_FilteredTableFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// Makes three separate lock shapes, 500 + 4,001 + 50 = 4,551 sessions in all. The pid ranges 1 to
// 500, 1001 with 2000 to 5999, and 9000 to 9049 must not overlap, or the shapes would merge. In
// the cycle the last session, 9049, waits for 9000 + 50 % 50 = 9000, which closes the ring and
// leaves it without a head.
LockList mixed_list() {
    LockList list;
    auto add = [&](std::uint64_t pid, std::vector<std::uint64_t> blockers) {
        Process p;
        p.pid = pid;
        p.blocking_pids = std::move(blockers);
        list.push_back(std::move(p));
    };
    add(1, {});
    for (std::uint64_t i = 2; i <= 500; ++i) add(i, {i - 1});             // chain
    add(1001, {});
    for (std::uint64_t i = 0; i < 4000; ++i) add(2000 + i, {1001});       // star
    for (std::uint64_t i = 0; i < 50; ++i) add(9000 + i, {9000 + (i + 1) % 50});  // cycle
    return list;
}

void BM_BuildMixedLockGraph(benchmark::State& state) {
    const LockList list = mixed_list();
    ProcessMap map;
    // The graph is built from the list and a lookup by pid. Both are prepared here, outside the
    // loop, so only build_lock_graph and the release of its result are timed.
    for (const Process& p : list) map[p.pid] = std::make_shared<Process>(p);
    for (auto _ : state) {
        auto view = build_lock_graph(list, map);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_BuildMixedLockGraph)->Unit(benchmark::kMillisecond);

// A settled frame of that graph in the tab's graph area.
void BM_MixedLockGraphFrame(benchmark::State& state) {
    SessionsState sessions;
    // Loads the list directly instead of through a JSON reply, since only drawing is measured
    // here.
    load_sessions(sessions, mixed_list());
    velk::test::GuiHarness gui({1400, 900});
    velk::test::FakeFileDialog dialog;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1400, 900});
        velk::ui::Window w("graph", nullptr, ImGuiWindowFlags_NoSavedSettings);
        lock_graph_view(sessions, velk::info_rows::english(), dialog);
        sessions.lock_graph.show();
    };
    gui.frames(60, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_MixedLockGraphFrame)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

}  // namespace

namespace {

// The mixed graph's shape at any size: a chain of a tenth of the sessions, a
// star of eight tenths around one blocker, a cycle of a hundredth.
LockList scaled_list(std::uint64_t n) {
    LockList list;
    auto add = [&](std::uint64_t pid, std::vector<std::uint64_t> blockers) {
        Process p;
        p.pid = pid;
        p.blocking_pids = std::move(blockers);
        list.push_back(std::move(p));
    };
    // For n = 500 this gives a chain of 50, a star of 400 and a cycle of 5; for n = 50,000 it
    // gives 5,000, 40,000 and 500. The floor of 5 keeps a real ring for small n and keeps the
    // modulo below from dividing by zero when n is under 100.
    const std::uint64_t chain = n / 10, star = n * 8 / 10, cycle = std::max<std::uint64_t>(n / 100, 5);
    add(1, {});
    for (std::uint64_t i = 2; i <= chain; ++i) add(i, {i - 1});
    // Pids scale with n so the shapes stay apart at any size: the chain ends at n / 10, the star
    // reaches at most 10.8 n and the ring starts at 30 n. For n = 500 they are 1 to 50, 5000 to
    // 5400 and 15000 to 15004.
    const std::uint64_t hub = 10 * n;
    add(hub, {});
    for (std::uint64_t i = 0; i < star; ++i) add(hub + 1 + i, {hub});
    const std::uint64_t ring = 30 * n;
    for (std::uint64_t i = 0; i < cycle; ++i) add(ring + i, {ring + (i + 1) % cycle});
    return list;
}

// The lock graph counterpart of FilteredProcesses, with the same rule that it must not be copied
// or moved, because draw holds this. The dialog is a member because draw passes it to the view on
// every frame.
struct LockGraphFrame {
    SessionsState sessions;
    velk::test::GuiHarness gui{{1400, 900}};
    velk::test::FakeFileDialog dialog;
    std::function<void()> draw;

    explicit LockGraphFrame(std::uint64_t n) {
        load_sessions(sessions, scaled_list(n));
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1400, 900});
            velk::ui::Window w("graph", nullptr, ImGuiWindowFlags_NoSavedSettings);
            lock_graph_view(sessions, velk::info_rows::english(), dialog);
            sessions.lock_graph.show();
        };
        gui.frames(60, draw);
    }
};

// Settled frames of a 500-session and a 50,000-session lock graph.
void BM_LockGraphFrameTwoSizes(benchmark::State& state) {
    // Sixty frames of each graph have already run in the constructors, so the alternating timing
    // starts from settled views.
    LockGraphFrame small(500), large(50000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_LockGraphFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

}  // namespace
