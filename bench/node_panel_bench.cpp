// Headless frames of a group's page with 20,000 children: the goal is a
// frame under 2 ms, with the child table laying out only its visible rows.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "tree/group/group.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

using namespace velk;

void BM_GroupPageTwentyThousandChildren(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    tree::Tree tree(agent);
    auto group = std::make_shared<tree::group::Group>(
        tree::NodeHeader({2, 0, 0, tree::NodeType::Group}, "hosts", "", net::make_address(), agent),
        agent::make_cell<tree::NodeType>(tree::NodeType::Host));
    for (std::uint64_t i = 0; i < 20000; ++i)
        group->hosts.push_back(std::make_shared<tree::Node>(
            tree::NodeHeader({100 + i, 2, 0, tree::NodeType::Host}, fmt::format("host-{:05}", i),
                             fmt::format("rack {}", i % 40), net::make_address(), agent)));
    tree.select_node(group);
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 780});
        ui::Window window{"page", nullptr, ImGuiWindowFlags_NoTitleBar};
        tree.current()->show_panel(tree, info_rows::english());
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_GroupPageTwentyThousandChildren)->Unit(benchmark::kMicrosecond);

}  // namespace
