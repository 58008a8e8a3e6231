// Schema object panels on big data: a Dependencies table of 20,000 rows with
// a filter typed, and a routine whose definition is 1 MB of SQL; settled
// headless frames.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/database/schemas/index.h"
#include "tree/instance/database/schemas/object_node.h"
#include "tree/instance/database/schemas/object_panel.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>

namespace {

using namespace velk;
using namespace velk::tree::instance::database::schemas;

void BM_TwentyThousandDependenciesFiltered(benchmark::State& state) {
    test::GuiHarness gui;
    // Holds both the rows and the filter texts, so the panel needs nothing from a server to draw.
    ObjectInfo info;
    for (int i = 0; i < 20000; ++i)
        info.section().dependencies.push_back(Dependency{i % 3 ? "normal" : "auto", fmt::format("sales.orders_{}", i), "table",
                                               static_cast<std::uint64_t>(16384 + i),
                                               fmt::format("public.customers_{}", i % 97), std::nullopt});
    info.section().filter.obj_name = "orders_1";
    // Numbers repeat modulo 97, so 11 of the 97 referenced names contain this text: 1 and 10 to
    // 19. Row 107 passes both filters, as sales.orders_107 refers to public.customers_10, while
    // row 98 refers to customers_1 but fails on its own name.
    info.section().filter.ref_obj_name = "customers_1";
    auto draw = [&] {
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##center");
        show_dependencies(info, info_rows::english());
    };
    // The first frames take the one-time work of filtering and laying out the table, which leaves
    // settled frames for the loop.
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_TwentyThousandDependenciesFiltered)->Unit(benchmark::kMicrosecond);

// The same rows and filters as above for any row count, with a GUI context of its own, settled by
// the constructor. The draw function holds a pointer to this object, so the object has to stay
// where it was built.
struct Dependencies {
    test::GuiHarness gui;
    ObjectInfo info;
    std::function<void()> draw;
    explicit Dependencies(int n) {
        for (int i = 0; i < n; ++i)
            info.section().dependencies.push_back(Dependency{i % 3 ? "normal" : "auto", fmt::format("sales.orders_{}", i),
                                                             "table", static_cast<std::uint64_t>(16384 + i),
                                                             fmt::format("public.customers_{}", i % 97), std::nullopt});
        info.section().filter.obj_name = "orders_1";
        info.section().filter.ref_obj_name = "customers_1";
        draw = [this] {
            ImGui::SetNextWindowSize({1200, 800});
            ui::Window w("##center");
            show_dependencies(info, info_rows::english());
        };
        gui.frames(3, draw);
    }
};

// The filtered Dependencies table over 20,000 and 200,000 rows.
void BM_DependenciesFilteredTwoSizes(benchmark::State& state) {
    // The matches grow with the data: the object name filter fits 11,111 of the names in the small
    // table and 111,111 in the large one.
    Dependencies small(20000), large(200000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_DependenciesFilteredTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

void BM_RoutineWithAMegabyteDefinition(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    tree::Tree tree{agent};
    Routine routine;
    routine.info.name = "big_report";
    routine.ty = "FUNCTION";
    routine.return_ty = "void";
    // The definition grows by whole lines of 77 bytes, so it stops at 12,988 lines, or 1,000,076
    // bytes.
    while (routine.definition.size() < 1'000'000)
        routine.definition += "    insert into sales.report_lines select * from sales.orders where id > 42;\n";
    // The routine is moved into the node to avoid copying the large text, so it has to be complete
    // by now and is not used again.
    auto node = std::make_shared<ObjectNode<Routine>>(
        tree::NodeHeader({16400, 0, 1, tree::NodeType::Routine}, "big_report", "", net::make_address(), agent),
        std::move(routine));
    auto draw = [&] {
        ImGui::SetNextWindowSize({1200, 800});
        ui::Window w("##center");
        // Draws through the node as the console would, so the frame includes the whole panel and
        // not just the SQL text.
        node->show(tree, info_rows::english());
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_RoutineWithAMegabyteDefinition)->Unit(benchmark::kMicrosecond);

}  // namespace
