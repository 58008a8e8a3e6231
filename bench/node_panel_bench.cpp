// Headless frames of a group's page with 20,000 children: the goal is a
// frame under 2 ms, with the child table laying out only its visible rows.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/group/group.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>

namespace {

using namespace velk;

// Times a group's page as a whole, drawn through the panel of the tree's current node. GroupPage
// builds the group with n children, selects it and draws three frames, so the timed loops see a
// page that has settled. draw captures this, so a GroupPage must stay where it was built; the
// benchmarks keep each one as a local for the whole run.
struct GroupPage {
    test::GuiHarness gui;
    std::shared_ptr<agent::Agent> agent = std::make_shared<agent::Agent>();
    tree::Tree tree{agent};
    std::shared_ptr<tree::group::Group> group;  // the tree holds it weakly
    std::function<void()> draw;
    explicit GroupPage(std::uint64_t n) {
        group = std::make_shared<tree::group::Group>(
            tree::NodeHeader({2, 0, 0, tree::NodeType::Group}, "hosts", "", net::make_address(), agent),
            agent::make_cell<tree::NodeType>(tree::NodeType::Host));
        // Names are padded to six digits, so they have the same length even at 200,000 children,
        // where the last is host-199999. The comments cycle through 40 values, rack 0 to rack 39.
        for (std::uint64_t i = 0; i < n; ++i)
            group->hosts.push_back(std::make_shared<tree::Node>(
                tree::NodeHeader({100 + i, 2, 0, tree::NodeType::Host}, fmt::format("host-{:06}", i),
                                 fmt::format("rack {}", i % 40), net::make_address(), agent)));
        // Must come before the first frame, as draw calls show_panel on tree.current().
        tree.select_node(group);
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ui::Window window{"page", nullptr, ImGuiWindowFlags_NoTitleBar};
            tree.current()->show_panel(tree, info_rows::english());
        };
        gui.frames(3, draw);
    }
};

void BM_GroupPageTwentyThousandChildren(benchmark::State& state) {
    GroupPage page(20000);
    for (auto _ : state) page.gui.frame(page.draw);
}
BENCHMARK(BM_GroupPageTwentyThousandChildren)->Unit(benchmark::kMicrosecond);

// The page's settled frame with 20,000 and 200,000 children.
void BM_GroupPageTwoSizes(benchmark::State& state) {
    GroupPage small(20000), large(200000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_GroupPageTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

}  // namespace
