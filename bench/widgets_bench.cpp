// Headless frames of the shared widgets on large data: a code view over a
// 200,000-line log and a filtered dependency table of 20,000 rows.
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/database/schemas/dependency.h"
#include "ui/code_view.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using velk::tree::instance::database::schemas::Dependency;

std::string big_log(int lines) {
    static const char* kLevels[] = {"LOG", "ERROR", "WARNING", "HINT", "STATEMENT", "FATAL"};
    std::string out;
    out.reserve(static_cast<std::size_t>(lines) * 96);
    for (int i = 0; i < lines; ++i)
        out += fmt::format("2024-05-01 13:45:{:02}.{:03} UTC [{}] {}:  relation \"t{}\" does not exist at char {}\n",
                           i % 60, i % 1000, 1000 + i % 97, kLevels[i % 6], i, i % 80);
    return out;
}

void draw_log(velk::ui::CodeView& view, const velk::ui::CodeViewOptions& options) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1280, 800});
    velk::ui::Window w("bench", nullptr, ImGuiWindowFlags_NoSavedSettings);
    (void)velk::ui::show_code_view("log", view, options);
}

// One frame of the view scrolled to the middle of a 200,000-line text.
void BM_CodeViewFrame200kLines(benchmark::State& state) {
    velk::test::GuiHarness gui;
    velk::ui::CodeView view(velk::text::CodeLanguage::Log);
    view.set_text(big_log(200000));
    velk::ui::CodeViewOptions options;
    options.rows = 0;
    gui.frames(3, [&] { draw_log(view, options); });
    // The child's name carries its ID in the parent's ID stack, so it is
    // worked out from the parent, not from wherever the frame stands now.
    ImGuiWindow* child = nullptr;
    if (ImGuiWindow* parent = velk::test::GuiHarness::window("bench"))
        child = velk::test::GuiHarness::window(fmt::format("bench/log_{:08X}", ImHashStr("log", 0, parent->ID)));
    if (!child || child->ScrollMax.y <= 0) {
        state.SkipWithError("the code view's child window was not found, or does not scroll");
        return;
    }
    ImGui::SetScrollY(child, child->ScrollMax.y / 2);
    for (auto _ : state) gui.frame([&] { draw_log(view, options); });
    state.counters["scroll_fraction"] = child->Scroll.y / child->ScrollMax.y;
}
BENCHMARK(BM_CodeViewFrame200kLines)->Unit(benchmark::kMicrosecond);

// The once-per-text cost: repair, line index and highlight spans.
void BM_CodeViewSetText200kLines(benchmark::State& state) {
    const std::string text = big_log(200000);
    for (auto _ : state) {
        velk::ui::CodeView view(velk::text::CodeLanguage::Log);
        view.set_text(text);
        benchmark::DoNotOptimize(view.doc.spans().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CodeViewSetText200kLines)->Unit(benchmark::kMillisecond);

std::vector<Dependency> many_dependencies(int n) {
    static const char* kTypes[] = {"table", "view", "index", "sequence", "function"};
    std::vector<Dependency> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Dependency d;
        d.deptype_name = i % 3 ? "normal" : "auto";
        d.obj_name = fmt::format("public.object_{}", i);
        d.obj_type = kTypes[i % 5];
        d.oid = 16384 + static_cast<std::uint64_t>(i);
        d.ref_obj_name = fmt::format("public.ref_{}", i % 400);
        if (i % 4 == 0) d.ref_obj_subname = fmt::format("col_{}", i % 9);
        rows.push_back(std::move(d));
    }
    return rows;
}

struct TableBench {
    velk::test::GuiHarness gui;
    std::vector<Dependency> rows;
    Dependency filter;
    velk::info_rows::FilterTableCache cache;

    explicit TableBench(int n = 20000) : rows(many_dependencies(n)) {}
    void draw() {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1280, 800});
        velk::ui::Window w("table", nullptr, ImGuiWindowFlags_NoSavedSettings);
        velk::tree::instance::database::schemas::show_filter_table(rows, filter, cache,
                                                                    velk::info_rows::english());
    }
};

// A frame of the table with its filter typed (the kept rows are cached).
void BM_FilterTableFrame20kRows(benchmark::State& state) {
    TableBench b;
    b.filter.obj_type = "VIEW";
    b.filter.obj_name = "object_1";
    b.gui.frames(3, [&] { b.draw(); });
    for (auto _ : state) b.gui.frame([&] { b.draw(); });
    state.counters["kept"] = static_cast<double>(b.cache.kept().size());
}
BENCHMARK(BM_FilterTableFrame20kRows)->Unit(benchmark::kMicrosecond);

// The same settled frame over 20,000 and 200,000 rows: what is drawn is the
// same, so the ratio stays near 1 unless a frame walks the off-screen rows.
void BM_FilterTableFrameTwoSizes(benchmark::State& state) {
    TableBench small(20000), large(200000);
    for (TableBench* b : {&small, &large}) {
        b->filter.obj_type = "VIEW";
        b->filter.obj_name = "object_1";
        b->gui.frames(3, [b] { b->draw(); });
    }
    velk::bench::time_two_sizes(state, [&] { small.gui.frame([&] { small.draw(); }); },
                                [&] { large.gui.frame([&] { large.draw(); }); });
    state.counters["kept_large"] = static_cast<double>(large.cache.kept().size());
}
BENCHMARK(BM_FilterTableFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// The frame in which a key changes the filter: all rows are tested once.
void BM_FilterTableKeystroke20kRows(benchmark::State& state) {
    TableBench b;
    b.gui.frames(3, [&] { b.draw(); });
    bool flip = false;
    for (auto _ : state) {
        b.filter.obj_name = flip ? "object_1" : "OBJECT_12";
        flip = !flip;
        b.gui.frame([&] { b.draw(); });
    }
}
BENCHMARK(BM_FilterTableKeystroke20kRows)->Unit(benchmark::kMicrosecond);

}  // namespace
