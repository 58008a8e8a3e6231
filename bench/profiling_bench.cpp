// Profiling on a busy server: a headless frame of the profiling tab's table
// over 10,000 profiled queries with 2 KB of SQL each once a filter is typed,
// and a 5,000-node profile built into its graph and drawn settled.
#include "graph_view/graph_view.h"
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/profiling/query_graph.h"
#include "ui/panels.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <functional>
#include <string>

namespace {

using namespace velk::tree::instance::database::profiling;

// Whole lines of 81 bytes are added until 2,048 is reached, so each query carries 26 lines, or
// 2,106 bytes, before its number is appended.
QueryMap big_list(int n) {
    std::vector<Query> list;
    list.reserve(static_cast<std::size_t>(n));
    std::string sql;
    while (sql.size() < 2048) sql += "select o.id, o.total from sales.orders o join sales.items i on i.order_id = o.id\n";
    for (int i = 0; i < n; ++i) {
        Query q;
        // The product is computed as int before it is widened: 99,999 * 7919 is 791,892,081 and
        // fits, but an index above 271,181 would overflow.
        q.query_id = -2991956809982155314 + i * 7919;
        q.backend_pid = 4000 + i;
        // The number at the end makes each text different, while the shared SQL gives a text
        // filter the same long string to search in every query.
        q.query_string = sql + std::to_string(i);
        q.query_started = "2026-12-15 06:13:46";
        // Every third query, starting with the first, has an empty value here, so the table shows
        // both cases.
        q.etc = i % 3 ? "00:00:03" : "";
        q.elapsed_counter = i * 0.5;
        q.estimated_total_counter = i * 2.0;
        list.push_back(std::move(q));
    }
    return store_query_list(std::move(list));
}

void BM_ProfiledQueriesFilteredFrame(benchmark::State& state) {
    velk::test::GuiHarness gui;
    ProfilingTab tab;
    set_queries(*tab.state, big_list(10000));
    tab.state->filter.query_string = "where";  // matches nothing: the whole text is searched
    tab.state->filter.backend_pid_str = "1";
    const auto draw = [&] {
        velk::ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        profiling_panel(tab, velk::info_rows::english());
    };
    gui.frames(3, draw);
    // Every generated query contains "items", so this filter rejects none and the backend pid
    // filter alone decides which rows stay.
    tab.state->filter.query_string = "items";
    gui.frame(draw);  // the one frame that filters again
    for (auto _ : state) gui.frame(draw);
    // Reports how many rows passed the filters, which tells a frame over many rows from one over
    // an empty table.
    state.counters["kept"] = static_cast<double>(tab.state->filtered.kept().size());
}
BENCHMARK(BM_ProfiledQueriesFilteredFrame)->Unit(benchmark::kMillisecond);

// One table size with its own GUI context, filtered and drawn three times by the constructor, so
// that callers time settled frames. The draw function keeps a pointer to this object, which must
// therefore not be copied or moved afterwards.
struct ProfiledTable {
    velk::test::GuiHarness gui;
    ProfilingTab tab;
    std::function<void()> draw;
    explicit ProfiledTable(int n) {
        set_queries(*tab.state, big_list(n));
        tab.state->filter.query_string = "items";
        tab.state->filter.backend_pid_str = "1";
        draw = [this] {
            velk::ui::PanelWindow host("##host", {0, 0}, {1280, 800});
            profiling_panel(tab, velk::info_rows::english());
        };
        gui.frames(3, draw);
    }
};

// The filtered settled frame over 10,000 and 100,000 profiled queries.
void BM_ProfiledQueriesFilteredFrameTwoSizes(benchmark::State& state) {
    // Both tables are built and settled before any timing starts, and both stay alive while the
    // two sizes are timed.
    ProfiledTable small(10000), large(100000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_ProfiledQueriesFilteredFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// Pre-order from 0 like a server dump: every node has up to four children.
QueryProfiles big_profile(std::uint64_t n) {
    QueryProfiles out;
    out.reserve(n);
    // The parent is (id - 1) / 4, so nodes 1 to 4 hang below 0 and node 5 below 1, and a parent
    // always comes before its children. The root names itself as parent; without that case the
    // unsigned subtraction would wrap around. Node 17 alone has its last field set.
    for (std::uint64_t id = 0; id < n; ++id)
        out.push_back({id, id == 0 ? 0 : (id - 1) / 4,
                       id % 2 ? velk::tree::instance::database::plans::PlanNodeType::SequentialScan
                              : velk::tree::instance::database::plans::PlanNodeType::IndexonlyScan,
                       "sales.orders", "rows=" + std::to_string(id), id == 17});
    return out;
}

void BM_BuildProfileGraph5000(benchmark::State& state) {
    const QueryProfiles profiles = big_profile(5000);
    for (auto _ : state) {
        // The view is new in every pass, so the graph is built from empty each time, and its
        // construction and release are timed too.
        velk::graph_view::GraphView view;
        auto error = build_query_graph(view, profiles);
        benchmark::DoNotOptimize(error);
    }
}
BENCHMARK(BM_BuildProfileGraph5000)->Unit(benchmark::kMillisecond);

void BM_ProfileGraphFrame5000(benchmark::State& state) {
    velk::test::GuiHarness gui;
    velk::graph_view::GraphView view;
    (void)build_query_graph(view, big_profile(5000));
    const auto draw = [&] {
        velk::ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        view.show();
    };
    // Gives the layout at least 3 and at most 20 frames to finish. A graph still waiting after
    // that is reported as an error instead of being timed unsettled.
    for (int i = 0; i < 20 && (view.relayout || i < 3); ++i) gui.frame(draw);
    if (view.relayout) state.SkipWithError("the layout never ran");
    gui.frames(2, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_ProfileGraphFrame5000)->Unit(benchmark::kMillisecond);

}  // namespace
