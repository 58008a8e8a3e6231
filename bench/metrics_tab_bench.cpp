// The metrics tab on big data: a "metrics-data" reply of 100,000 samples
// taken into a chart, the metric's plot and the summary plots with 20 pairs
// of 8,640 points (a day at ten-second steps), and the side panel's tree of
// 10,000 metrics under a filter, each a headless frame.
#include "agent/agent.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "tree/instance/metrics/panel.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace velk;
using namespace velk::tree::instance;
using namespace velk::tree::instance::metrics;

// Measures both the data steps behind the metrics tab and whole frames of it. For the reply case a
// made-up JSON body goes through decode_samples, chart_points and chart_line; the frame cases fill
// a MetricsPanel directly and pass it to show_metrics_tab. Each panel is filled and drawn three
// times before timing starts, so the timed loop holds settled frames. Sample values and metric
// names are worked out from the loop index, so every run gets the same input.
std::string data_body(std::size_t n) {
    std::string body = R"({"result_code":0,"output":[)";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) body += ',';
        // Ten seconds a sample, split into calendar fields: for i = 99999, s is 999990, which
        // gives day 12 at 13:46:30. The day is taken modulo 28, so it stays within 1 to 28, and
        // the dates start over after 241,920 samples.
        const std::size_t s = i * 10;
        body += fmt::format(R"({{"instance_name":"main-5432","name":"kvb.db.size","name_ext":"shop","type_id":1,)"
                            R"("dt":"2026-12-{:02}T{:02}:{:02}:{:02}.348248+00:00","value":{}}})",
                            1 + s / 86400 % 28, s / 3600 % 24, s / 60 % 60, s % 60, 1000000 + (i * 7919) % 65536);
    }
    body += "]}";
    return body;
}

void BM_MetricsDataReply100k(benchmark::State& state) {
    const std::string body = data_body(100000);
    agent::Agent agent;
    MetricEntry metric;
    metric.unit = MetricUnit::Bytes;
    metric.unit_coeff = -13;
    for (auto _ : state) {
        auto samples = decode_samples(agent, body);
        if (!samples) state.SkipWithError("reply did not read");
        // Made anew in each pass, so building and freeing the points and the line are part of the
        // time. The line is computed from chart.points, which therefore have to be set first.
        ChartEntry chart;
        chart.points = chart_points(metric, *samples);
        chart.line = chart_line(chart.points);
        benchmark::DoNotOptimize(chart.line);
    }
}
BENCHMARK(BM_MetricsDataReply100k)->Unit(benchmark::kMillisecond);

// 20 pairs of one metric (10 Bytes, 10 more of a Percent metric) with a day
// of points each.
void charted_panel(MetricsPanel& panel) {
    const Instant t0{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}};
    for (int m = 0; m < 2; ++m) {
        auto metric = std::make_shared<MetricEntry>();
        metric->metric_name = m == 0 ? "kvb.db.size" : "kvb.cache.hit_ratio";
        metric->label = m == 0 ? "size" : "hit_ratio";
        metric->unit = m == 0 ? MetricUnit::Bytes : MetricUnit::Percent;
        metric->unit_coeff = m == 0 ? 0 : 2;
        for (int e = 0; e < 10; ++e) metric->name_ext_list.push_back("db" + std::to_string(e));
        if (m == 0) panel.selected_metric = metric;
        SummaryGroup& group = panel.summary[metric->unit];
        group.unit = metric->unit;
        group.name = std::string(unit_symbol(metric->unit));
        for (const std::string& ext : metric->name_ext_list) {
            std::vector<TimeValueParsed> samples;
            samples.reserve(8640);
            for (int i = 0; i < 8640; ++i)
                samples.push_back({"main-5432", metric->metric_name, ext, 1, t0 + std::chrono::seconds(10 * i),
                                   std::int64_t(1000000 + (i * 7919 + int(ext.size())) % 65536)});
            ChartEntry chart;
            chart.label = chart_label(metric->metric_name, ext);
            chart.metric = metric;
            chart.points = chart_points(*metric, samples);
            chart.line = chart_line(chart.points);
            // The chart is moved away here, so its points and line must be complete by now. The
            // key holds the same metric name and extension as the item added to the group, which
            // names the chart rather than holding it.
            panel.charts.emplace(ChartKey{metric->metric_name, ext}, std::move(chart));
            group.items.emplace_back(metric->metric_name, ext);
        }
    }
}

void frames(benchmark::State& state, MetricsPanel& panel) {
    test::GuiHarness gui({1600, 900});
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1600, 900});
        ui::Window w("##center");
        show_metrics_tab(panel, info_rows::english());
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}

void BM_MetricsPlotTwentyPairs(benchmark::State& state) {
    MetricsPanel panel;
    charted_panel(panel);
    // The metric's own plot shows its 10 pairs; with the summary both units'.
    panel.show_summary = state.range(0) != 0;
    frames(state, panel);
}
BENCHMARK(BM_MetricsPlotTwentyPairs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Index 58 gives group8.sub2.metric_58. As 50 and 7 share no factor, the names spread over 350
// pairs of group and sub, with 28 or 29 metrics in each when n is 10,000.
std::vector<MetricParsed> many_metrics(int n) {
    std::vector<MetricParsed> list;
    list.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        list.push_back({std::nullopt, fmt::format("group{}.sub{}.metric_{}", i % 50, i % 7, i), {}, 1});
    return list;
}

void BM_MetricsTreeFiltered10k(benchmark::State& state) {
    MetricsPanel panel;
    panel.metric_tree = build_metric_tree(many_metrics(10000));
    // Of the 10,000 names, 1,111 contain this text: those whose number starts with 1, that is 1,
    // 10 to 19, 100 to 199 and 1000 to 1999.
    panel.filter = "metric_1";
    frames(state, panel);
}
BENCHMARK(BM_MetricsTreeFiltered10k)->Unit(benchmark::kMicrosecond);

// Keeps a panel, its harness and its draw callback together so that two sizes can live side by
// side. draw captures this, so an object must stay where it was built; the callback of a copy
// would still draw the panel of the first object.
struct FilteredTree {
    test::GuiHarness gui{{1600, 900}};
    MetricsPanel panel;
    std::function<void()> draw;
    explicit FilteredTree(int n) {
        panel.metric_tree = build_metric_tree(many_metrics(n));
        panel.filter = "metric_1";
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1600, 900});
            ui::Window w("##center");
            show_metrics_tab(panel, info_rows::english());
        };
        gui.frames(3, draw);
    }
};

// The filtered metric tree of 10,000 and of 100,000 metrics.
void BM_MetricsTreeFilteredTwoSizes(benchmark::State& state) {
    FilteredTree small(10000), large(100000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_MetricsTreeFilteredTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// What a keystroke in the filter costs: the rows made again.
void BM_MetricsTreeFlatten10k(benchmark::State& state) {
    // The tree is built once outside the loop and only flattened inside it, with no frame drawn.
    MetricGroup root = build_metric_tree(many_metrics(10000));
    for (auto _ : state) benchmark::DoNotOptimize(flatten_tree(root, "metric_1"));
}
BENCHMARK(BM_MetricsTreeFlatten10k)->Unit(benchmark::kMicrosecond);

}  // namespace
