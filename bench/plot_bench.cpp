// The time-series plot on big data: one line of 1,000,000 samples, and 20
// lines of 8,640 samples (a day at ten-second steps), each drawn from its
// min/max summary in a headless frame.
#include "plot/plot.h"
#include "support/gui_harness.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

using namespace velk;

plot::LineSummary samples(std::size_t n, double phase) {
    std::vector<std::pair<double, double>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(1.7e9 + double(i) * 10.0, std::sin(double(i) * 0.01 + phase) * 100.0 + double(i % 17));
    return plot::LineSummary(std::move(out));
}

void run(benchmark::State& state, const std::vector<plot::LineSummary>& data) {
    test::GuiHarness gui;
    plot::PlotContext context;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < data.size(); ++i) names.push_back("metric:" + std::to_string(i));
    std::vector<plot::Line> lines;
    for (std::size_t i = 0; i < data.size(); ++i) lines.push_back({names[i], &data[i]});
    auto draw = [&] {
        ImGui::SetNextWindowSize({1600, 600});
        ui::Window w("##center");
        plot::show_plot(context, {"bench", 1, [](double v) { return std::to_string(std::int64_t(v)); },
                                  [](double v) { return std::to_string(std::int64_t(v)); }, {}},
                        lines);
    };
    gui.frames(2, draw);
    for (auto _ : state) gui.frame(draw);
}

void BM_PlotOneMillionSamples(benchmark::State& state) { run(state, {samples(1000000, 0)}); }
BENCHMARK(BM_PlotOneMillionSamples)->Unit(benchmark::kMicrosecond);

void BM_PlotTwentyDayLines(benchmark::State& state) {
    std::vector<plot::LineSummary> data;
    for (int i = 0; i < 20; ++i) data.push_back(samples(8640, i));
    run(state, data);
}
BENCHMARK(BM_PlotTwentyDayLines)->Unit(benchmark::kMicrosecond);

void BM_SummaryOfOneMillionSamples(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(samples(1000000, 0));
}
BENCHMARK(BM_SummaryOfOneMillionSamples)->Unit(benchmark::kMillisecond);

}  // namespace
