// The time-series plot on big data: one line of 1,000,000 samples, and 20
// lines of 8,640 samples (a day at ten-second steps), each drawn from its
// min/max summary in a headless frame; the same 20 lines also in a metric's
// plot and four unit summary plots, all linked in time, in one frame.
#include "plot/plot.h"
#include "support/gui_harness.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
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
    // As the console's renderer does: every line then gets its full two
    // samples per pixel column.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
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

void BM_PlotTwentyDayLinesAndSummaries(benchmark::State& state) {
    std::vector<plot::LineSummary> data;
    for (int i = 0; i < 20; ++i) data.push_back(samples(8640, i));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < data.size(); ++i) names.push_back("kvb.metric:ext" + std::to_string(i));
    std::vector<plot::Line> lines;
    for (std::size_t i = 0; i < data.size(); ++i) lines.push_back({names[i], &data[i]});
    const std::span<const plot::Line> all(lines);
    static constexpr const char* kUnits[] = {"Units", "B", "s", "%"};
    test::GuiHarness gui;
    plot::PlotContext context;
    auto label = [](double v) { return std::to_string(std::int64_t(v)); };
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1600, 1800});
        ui::Window w("##center");
        {
            ui::Child metric("##metric", {0, 400});
            plot::show_plot(context, {"kvb.metric", 1, label, label, {}}, all);
        }
        for (std::size_t u = 0; u < 4; ++u) {
            ui::Child summary(kUnits[u], {0, 300});
            plot::show_plot(context, {kUnits[u], 1, label, label, {}}, all.subspan(u * 5, 5));
        }
    };
    // As the console's renderer does: every line then gets its full two
    // samples per pixel column.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    gui.frames(2, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_PlotTwentyDayLinesAndSummaries)->Unit(benchmark::kMicrosecond);

void BM_SummaryOfOneMillionSamples(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(samples(1000000, 0));
}
BENCHMARK(BM_SummaryOfOneMillionSamples)->Unit(benchmark::kMillisecond);

}  // namespace
