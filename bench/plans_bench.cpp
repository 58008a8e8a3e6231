// A 5,000-node plan: reading it and building its graph (goal: under 15 ms),
// and colouring it with five heat ranges.
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/history.h"
#include "tree/instance/database/plans/state.h"
#include "tree/instance/database/plans/tab.h"
#include "info_rows/language.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "ui/panels.h"
#include "stats.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace velk::tree::instance::database::plans;

// A bushy tree of analysed nodes, as wide as the server's real ones.
std::string big_plan(int nodes) {
    // The result is a JSON array with one document, whose "Plan" holds the root. Nodes are
    // numbered in pre-order and filled depth first, so the tree is lopsided: for 5,000 nodes the
    // root's first child heads a full subtree of 4,095, and the second gets the remaining 904.
    std::string out = "[{\"Plan\": ";
    int made = 0;
    // The lambda receives itself as a parameter so that it can recurse. Its return type has to be
    // written out, because the body calls itself before a type could be deduced.
    auto node = [&](auto&& self, int depth) -> void {
        const int id = made++;
        // Each figure derives from the id, so the metrics spread over the plan: node 10 gets a
        // total cost of 30.5, 70 planned rows, 20 actual rows and 10 hit blocks. The object stays
        // open here so that "Plans" can still be added to it.
        out += fmt::format(
            "{{\"Node Type\": \"Hash Join\", \"Parent Relationship\": \"Outer\", \"Parallel Aware\": false, "
            "\"Async Capable\": false, \"Join Type\": \"Inner\", \"Startup Cost\": {}.25, \"Total Cost\": {}.5, "
            "\"Plan Rows\": {}, \"Plan Width\": 36, \"Actual Startup Time\": 0.{}, \"Actual Total Time\": {}.125, "
            "\"Actual Rows\": {}, \"Actual Loops\": 1, \"Output\": [\"o.id\", \"c.name\"], \"Inner Unique\": true, "
            "\"Hash Cond\": \"(o.customer = c.id)\", \"Shared Hit Blocks\": {}, \"Shared Read Blocks\": 0, "
            "\"Shared Dirtied Blocks\": 0, \"Shared Written Blocks\": 0",
            id, id * 3, id * 7, id, id, id * 2, id);
        // Depths 0 to 12 with two children each hold at most 8,191 nodes, so a larger request is
        // cut to that. Testing the count here as well as in the loop keeps an empty "Plans" array
        // out of the text.
        if (depth < 12 && made < nodes) {
            out += ", \"Plans\": [";
            for (int c = 0; c < 2 && made < nodes; ++c) {
                if (c) out += ", ";
                self(self, depth + 1);
            }
            out += "]";
        }
        out += "}";
    };
    node(node, 0);
    out += "}]";
    return out;
}

void BM_ReadAndBuildPlanGraph(benchmark::State& bench) {
    // The text is made before the timed loop, so an iteration pays for parsing and graph building
    // but not for generating the JSON.
    const std::string text = big_plan(5000);
    PlansState state;
    for (auto _ : bench) {
        auto docs = read_explain_documents(text);
        build_plan_graph(state, (*docs)[0]);
        benchmark::DoNotOptimize(state.plan_graph.nodes.size());
    }
    bench.counters["nodes"] = double(state.plan_graph.nodes.size());
}
BENCHMARK(BM_ReadAndBuildPlanGraph)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

void BM_ApplyHeatFiveRanges(benchmark::State& bench) {
    PlansState state;
    // The heat ranges belong to a history entry, so one must be pushed before history[0] can be
    // used below.
    history_push(state, PlanHistoryEntry{});
    for (HeatMetric m : {HeatMetric::TotalCost, HeatMetric::ActualRows, HeatMetric::ActualTotalTime,
                         HeatMetric::PlanRows, HeatMetric::SharedHitBlocks})
        state.history[0].heat->fields[m] = {true, m, {0, 0}, {0, 0}};
    auto docs = read_explain_documents(big_plan(5000));
    build_plan_graph(state, (*docs)[0]);
    // Plan and graph are ready by now and are reused, so the loop times the recolouring alone.
    for (auto _ : bench) apply_heat(state);
    bench.counters["nodes"] = double(state.plan_graph.nodes.size());
}
BENCHMARK(BM_ApplyHeatFiveRanges)->Unit(benchmark::kMillisecond);

// A headless frame of the whole plans tab with the 5,000-node plan shown.
// Argument 0: list mode; 1: graph mode once the layout has settled.
void BM_PlansTabFrame5000(benchmark::State& bench) {
    velk::test::GuiHarness gui;
    velk::test::FakeFileDialog dialog;
    PlansState state;
    state.form.costs = state.form.analyze = true;
    state.view_mode = static_cast<std::uint8_t>(bench.range(0));
    state.show_summary = true;
    history_push(state, PlanHistoryEntry{});
    auto docs = read_explain_documents(big_plan(5000));
    // The documents move into the state first, and the graph is then built from the state's own
    // copy rather than from the local result.
    state.documents = std::move(*docs);
    build_plan_graph(state, state.documents.front());
    auto draw = [&] {
        velk::ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        show_plans_tab(state, velk::info_rows::english(), dialog);
    };
    // Draws at least 3 and at most 30 frames, stopping once relayout is cleared. If the flag
    // clears in the first frame, two more are still drawn.
    for (int i = 0; i < 30 && (state.plan_graph.relayout || i < 3); ++i) gui.frame(draw);
    // A pending layout matters in graph mode alone; list mode is timed whatever the flag says.
    // Skipping before the loop means that no iteration is timed.
    if (state.view_mode == 1 && state.plan_graph.relayout) bench.SkipWithError("the layout never ran");
    gui.frames(2, draw);
    for (auto _ : bench) gui.frame(draw);
    bench.counters["nodes"] = double(state.plan_graph.nodes.size());
}
BENCHMARK(BM_PlansTabFrame5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A heat range dragged over a 5,000-node plan shown as a graph: each frame
// moves the display minimum and recolours, as a slider change does.
// Argument 0: the same frames without the change, for comparison.
void BM_HeatDragFrame5000(benchmark::State& bench) {
    velk::test::GuiHarness gui;
    velk::test::FakeFileDialog dialog;
    PlansState state;
    state.form.costs = state.form.analyze = true;
    state.view_mode = 1;
    state.show_heat = true;
    state.ranges = true;
    history_push(state, PlanHistoryEntry{});
    auto docs = read_explain_documents(big_plan(5000));
    state.documents = std::move(*docs);
    build_plan_graph(state, state.documents.front());
    heat_pick_metric(state, HeatMetric::TotalCost);
    // at() throws when the metric has no range, so the metric must be picked first. The reference
    // is used in all later frames, so the entry must stay in the map until the loop ends.
    HeatRange& range = state.history[0].heat->fields.at(HeatMetric::TotalCost);
    auto draw = [&] {
        velk::ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        show_plans_tab(state, velk::info_rows::english(), dialog);
    };
    for (int i = 0; i < 30 && (state.plan_graph.relayout || i < 3); ++i) gui.frame(draw);
    gui.frames(2, draw);
    float step = 0;
    for (auto _ : bench) {
        if (bench.range(0)) {
            // The step runs from 1 to 100, then restarts at 0, so the minimum keeps changing
            // however many iterations are run.
            step = step >= 100 ? 0 : step + 1;
            // Dividing by 200 keeps the minimum in the lower half of the actual range. With actual
            // values from 0 to 1000, step 50 gives 250 and step 100 gives 500.
            range.display.min = range.actual.min + (range.actual.max - range.actual.min) * step / 200.0f;
            apply_heat(state);
        }
        gui.frame(draw);
    }
    bench.counters["nodes"] = double(state.plan_graph.nodes.size());
}
BENCHMARK(BM_HeatDragFrame5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A history entry of at least 5 MB: copies of the big plan's document.
PlanHistoryEntry big_entry() {
    const std::string one = big_plan(5000);
    // Cuts off the outer brackets, leaving the bare object to be repeated inside a new array. The
    // view points into the string above, which must outlive it.
    const std::string_view document = std::string_view(one).substr(1, one.size() - 2);
    PlanHistoryEntry entry;
    entry.form.sql_query = "select * from orders o join customers c on o.customer = c.id";
    entry.form.costs = entry.form.analyze = true;
    entry.output = "[";
    // Whole documents are appended, so the text ends at or somewhat above the limit. A size of 1
    // means that just the opening bracket is there and no comma is due yet.
    while (entry.output.size() < 5'000'000) {
        if (entry.output.size() > 1) entry.output += ",\n";
        entry.output += document;
    }
    entry.output += "]";
    // The range covers the plan's costs: the last node, 4999, has a total cost of 14997.5.
    entry.heat->fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {0, 15000}, {0, 15000}};
    return entry;
}

std::filesystem::path bench_dir() {
    // The process id keeps two runs at the same time out of each other's directory. Benchmarks of
    // one process share the path, and each removes it when done, so it is created again on the
    // next call.
    auto dir = std::filesystem::temp_directory_path() / ("velk_bench_history_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_SaveHistory5MB(benchmark::State& bench) {
    const PlanHistoryEntry entry = big_entry();
    const auto dir = bench_dir();
    for (auto _ : bench) {
        auto error = write_plan_history_file(entry, dir / "plan.json");
        if (error) bench.SkipWithError(error->c_str());
    }
    // Counts the plan text in the entry, in millions of bytes, not the size of the file written.
    bench.counters["MB"] = double(entry.output.size()) / 1e6;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveHistory5MB)->Unit(benchmark::kMillisecond);

void BM_LoadHistory5MB(benchmark::State& bench) {
    const auto dir = bench_dir();
    // The file is written once, outside the timing. A failed write skips the loop, and the
    // directory is still removed at the end.
    if (auto error = write_plan_history_file(big_entry(), dir / "plan.json")) bench.SkipWithError(error->c_str());
    for (auto _ : bench) {
        // A fresh state for each pass keeps one load from building on the last; creating and
        // destroying it is part of the measured time.
        PlansState state;
        auto error = load_saved_explain(state, dir / "plan.json");
        if (error) bench.SkipWithError(error->text.c_str());
        benchmark::DoNotOptimize(state.plan_graph.nodes.size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadHistory5MB)->Unit(benchmark::kMillisecond);

}  // namespace
