// A 5,000-node graph: the layout alone, and a settled headless frame of the
// whole view (node windows in view, edges, minimap).
#include "graph_view/graph_view.h"
#include "support/gui_harness.h"
#include "ui/panels.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velk::graph_view;

struct BenchPayload : GraphPayload {
    std::string title;
    std::string line;
    explicit BenchPayload(std::uint64_t id)
        : title("Node " + std::to_string(id)), line("rows=" + std::to_string(id * 37 % 1000)) {}
    std::string_view payload_title() const override { return title; }
    void payload_body() override {
        ImGui::TextUnformatted(line.data(), line.data() + line.size());
        ImGui::TextUnformatted("cost=12.5..340.0");
    }
    Rgba payload_colour() const override { return title.size() % 3 == 0 ? Rgba{200, 40, 0, 255} : Rgba{}; }
};

// A plan-like tree: every node has up to four children.
GraphView big_graph(std::size_t count, bool open) {
    NodeMap nodes;
    for (std::uint64_t id = 0; id < count; ++id) {
        auto node = make_graph_node(id, std::make_unique<BenchPayload>(id));
        node->open = open;
        node->rect = {{0, 0}, {150.0f + static_cast<float>(id % 7) * 10.0f, 60.0f + static_cast<float>(id % 3) * 8.0f}};
        nodes[id] = node;
        if (id > 0) link_graph_nodes(nodes.at((id - 1) / 4), node);
    }
    std::shared_ptr<GraphNode> root = nodes.at(0);
    return GraphView(root, std::move(nodes));
}

void BM_GraphLayout5000(benchmark::State& state) {
    GraphView view = big_graph(5000, true);
    view.painter = Painter{{{0, 0}, {1280, 800}}, nullptr};
    for (auto _ : state) {
        view.layout(27.0f);
        benchmark::DoNotOptimize(view.nodes.begin()->second->rect);
    }
}
BENCHMARK(BM_GraphLayout5000)->Unit(benchmark::kMillisecond);

// Argument 0: the view centred on the root (few windows in view); 1: on a
// leaf, where the bottom bands fill the view with windows and edges.
void BM_GraphFrame5000(benchmark::State& state) {
    velk::test::GuiHarness gui;
    GraphView view = big_graph(5000, true);
    auto draw = [&] {
        velk::ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        view.show();
    };
    for (int i = 0; i < 20 && (view.relayout || i < 3); ++i) gui.frame(draw);
    if (view.relayout) state.SkipWithError("the layout never ran");
    if (state.range(0) == 1) {
        view.selection = view.nodes.at(3000);
        view.pan_to_selection();
        view.translate_all({0, 300});
    }
    gui.frames(2, draw);
    for (auto _ : state) gui.frame(draw);
    int shown = 0;
    for (const auto& [id, node] : view.nodes) shown += node->in_view ? 1 : 0;
    state.counters["windows_in_view"] = shown;
    state.counters["minimap_scale"] = view.minimap_scale;
}

// The frames before the first layout, which show every window to measure it;
// the time is theirs together, "frame_<n>_ms" each one's slowest time.
void BM_GraphFirstFrames5000(benchmark::State& state) {
    std::vector<double> slowest;
    for (auto _ : state) {
        state.PauseTiming();
        auto gui = std::make_unique<velk::test::GuiHarness>();
        GraphView view = big_graph(5000, true);
        state.ResumeTiming();
        auto draw = [&] {
            velk::ui::PanelWindow host("##host", {0, 0}, {1280, 800});
            view.show();
        };
        int frames = 0;
        for (; frames < 20 && (view.relayout || frames < 1); ++frames) {
            const auto begin = std::chrono::steady_clock::now();
            gui->frame(draw);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            if (slowest.size() <= std::size_t(frames)) slowest.push_back(0);
            slowest[frames] = std::max(slowest[frames], ms);
        }
        state.counters["frames"] = frames;
        for (std::size_t i = 0; i < slowest.size(); ++i) state.counters[fmt::format("frame_{}_ms", i)] = slowest[i];
        state.PauseTiming();
        gui.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GraphFirstFrames5000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphFrame5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
