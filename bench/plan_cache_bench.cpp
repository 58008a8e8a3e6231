// The cache tab on large replies: decoding 20,000 cached plans into the
// plan map, the headless frame of the table with a query filter typed (once
// the rows are chosen, and the keystroke frame that chooses them again). The
// wait profile's graph is the profiling code's, measured in its own bench.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/cache/panel.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

namespace {

using namespace velk;
using namespace velk::tree::instance::cache;

// Measures the cached plans table from its JSON reply to the drawn frame. plans_body writes n
// made-up plans, decode_plans_info and build_plan_map turn them into a map, and Tab hands that map
// to a CacheState that show_cache_tab draws. The settled cases leave the filter alone while
// timing; the keystroke case changes it before every timed frame.
std::string plans_body(int n) {
    std::string out = R"({"result_code":0,"output":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        // The id's sign alternates, so negative ids occur as well: plan 0 has 7730185531022174815
        // and plan 1 has -7730185531022166896. The steps of 7919 are far too small to reach zero
        // at 200,000 plans, so no id repeats.
        out += fmt::format(R"({{"query_id":{},"query":"SELECT o.id, o.total\nFROM orders_{} o\nWHERE o.customer = $1\n",)"
                           R"("size":{},"plan_time":{},"cost":{}.5,"reads":{},"executes":{},"total_exec_time":{},)"
                           R"("min_exec_time":1,"max_exec_time":90,"mean_exec_time":12,"dbname":"sales","db_oid":16384}})",
                           (i % 2 ? -1 : 1) * (7730185531022174815LL - i * 7919LL), i, 4096 + i, i % 500, i % 300,
                           i * 3, i * 2, i * 40);
    }
    return out + "]}";
}

void BM_DecodeTwentyThousandCachedPlans(benchmark::State& state) {
    const std::string body = plans_body(20000);
    for (auto _ : state) {
        auto map = build_plan_map(*decode_plans_info(body));
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_DecodeTwentyThousandCachedPlans)->Unit(benchmark::kMillisecond);

struct Tab {
    test::GuiHarness gui;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    tree::Tree tree{agent};
    // Members are built in the order they are declared: the tree and the cache are both given
    // agent, which therefore has to stand before them.
    CacheState cache{agent, net::make_address("h", 5432)};
    explicit Tab(int plans = 20000) { cache.set_plans(build_plan_map(*decode_plans_info(plans_body(plans)))); }
    void draw() {
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##cache");
        show_cache_tab(cache, tree, info_rows::english());
    }
};

void BM_CachedPlansFilteredSettledFrame(benchmark::State& state) {
    Tab t;
    // Contained in 11,111 of the 20,000 queries, those whose table number starts with 1.
    t.cache.plan_filter.query = "orders_1";
    t.gui.frames(3, [&] { t.draw(); });
    for (auto _ : state) t.gui.frame([&] { t.draw(); });
}
BENCHMARK(BM_CachedPlansFilteredSettledFrame)->Unit(benchmark::kMicrosecond);

// The filtered settled frame over 20,000 and 200,000 cached plans.
void BM_CachedPlansFilteredSettledFrameTwoSizes(benchmark::State& state) {
    Tab small(20000), large(200000);
    for (Tab* t : {&small, &large}) {
        t->cache.plan_filter.query = "orders_1";
        t->gui.frames(3, [t] { t->draw(); });
    }
    velk::bench::time_two_sizes(state, [&] { small.gui.frame([&] { small.draw(); }); },
                                [&] { large.gui.frame([&] { large.draw(); }); });
}
BENCHMARK(BM_CachedPlansFilteredSettledFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

void BM_CachedPlansKeystrokeFrame(benchmark::State& state) {
    Tab t;
    t.gui.frames(3, [&] { t.draw(); });
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The text differs from the one of the frame before each time, so no timed frame can reuse
        // the last choice of rows. Of the 20,000 queries 11,111 contain orders_1 and 1,111 contain
        // orders_2, so the figure mixes a broad and a narrow filter.
        t.cache.plan_filter.query = flip ? "orders_1" : "orders_2";
        t.gui.frame([&] { t.draw(); });
    }
}
BENCHMARK(BM_CachedPlansKeystrokeFrame)->Unit(benchmark::kMillisecond);

}  // namespace
