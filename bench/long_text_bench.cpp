// Settled frames of pages that show one very long value (a comment, a
// result cell, a node's name in the navigator): the goal is a frame within
// 1.5 times that of the same page with a 1 KB value, the toolkit being
// handed only what a view can show.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/group/group.h"
#include "tree/tree.h"
#include "ui/code_view.h"
#include "ui/fit_table.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace velk;

constexpr std::size_t kShort = 1024;
constexpr std::size_t kLong = 20u << 20;

// A group whose own comment and one child's comment hold `comment`: the
// header draws the first as a label, the child table the second as a cell.
struct CommentPage {
    test::GuiHarness gui;
    std::shared_ptr<agent::Agent> agent = std::make_shared<agent::Agent>();
    tree::Tree tree{agent};
    std::shared_ptr<tree::group::Group> group;  // the tree holds it weakly
    std::function<void()> draw;
    explicit CommentPage(std::size_t comment_size) {
        const std::string comment(comment_size, 'c');
        group = std::make_shared<tree::group::Group>(
            tree::NodeHeader({2, 0, 0, tree::NodeType::Group}, "hosts", comment, net::make_address(), agent),
            agent::make_cell<tree::NodeType>(tree::NodeType::Host));
        for (std::uint64_t i = 0; i < 20; ++i)
            group->hosts.push_back(std::make_shared<tree::Node>(
                tree::NodeHeader({100 + i, 2, 0, tree::NodeType::Host}, fmt::format("host-{:02}", i),
                                 i == 3 ? comment : fmt::format("rack {}", i), net::make_address(), agent)));
        tree.select_node(group);
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1600, 1000});
            ui::Window window{"page", nullptr, ImGuiWindowFlags_NoTitleBar};
            tree.current()->show_panel(tree, info_rows::english());
        };
        // Until the columns stand fitted to the children.
        gui.frames(ui::kFramesToFit + 1, draw);
    }
};

void BM_CommentPageShortAndLong(benchmark::State& state) {
    CommentPage small(kShort), large(kLong);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_CommentPageShortAndLong)->Unit(benchmark::kMicrosecond)->Apply(velk::bench::with_range);

// The read-only code view of a result whose one line holds the value.
struct ResultView {
    test::GuiHarness gui;
    ui::CodeView view;
    std::function<void()> draw;
    explicit ResultView(std::size_t cell_size) {
        view.set_text(fmt::format(" | v | \n | - | \n | {} | ", std::string(cell_size, 'v')));
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1600, 1000});
            ui::Window window{"page", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_HorizontalScrollbar};
            ui::CodeViewOptions options;
            options.rows = ui::kAllLines;
            options.own_scrollbar = false;
            ui::show_code_view("result", view, options);
        };
        gui.frames(2, draw);
    }
};

void BM_ResultViewShortAndLong(benchmark::State& state) {
    ResultView small(kShort), large(kLong);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_ResultViewShortAndLong)->Unit(benchmark::kMicrosecond)->Apply(velk::bench::with_range);

// The navigator with an open group whose name holds `name_size` bytes, over
// its 20 hosts, while the pointer moves down and up the rows: every frame
// draws the group's row (hovered now and then, its whole name then in a
// tooltip) and the rows below it.
struct NamedGroupNavigator {
    test::GuiHarness gui;
    std::shared_ptr<agent::Agent> agent = std::make_shared<agent::Agent>();
    tree::Tree tree{agent};
    std::shared_ptr<tree::group::Group> group;
    int move = 0;
    std::function<void()> draw;
    explicit NamedGroupNavigator(std::size_t name_size) {
        group = std::make_shared<tree::group::Group>(
            tree::NodeHeader({2, 0, 0, tree::NodeType::Group}, std::string(name_size, 'g'), "", net::make_address(),
                             agent),
            agent::make_cell<tree::NodeType>(tree::NodeType::Host));
        group->header().opened = true;
        for (std::uint64_t i = 0; i < 20; ++i)
            group->hosts.push_back(std::make_shared<tree::Node>(tree::NodeHeader(
                {100 + i, 2, 0, tree::NodeType::Host}, fmt::format("host-{:02}", i), "", net::make_address(), agent)));
        tree.root->add_child(group);
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({300, 800});
            ui::Window window{"nav", nullptr, ImGuiWindowFlags_NoDecoration};
            tree.root->show_children(tree, false, info_rows::english());
        };
        gui.frames(3, draw);
    }
    // One of 40 pointer moves over the first rows, then a frame.
    void frame() {
        const int step = move++ % 40;
        const float row = static_cast<float>(step < 20 ? step : 39 - step);
        gui.move_mouse({60.0f, 12.0f + row * 30.0f});
        gui.frame(draw);
    }
};

void BM_NavigatorNameShortAndLong(benchmark::State& state) {
    NamedGroupNavigator small(kShort), large(kLong);
    velk::bench::time_two_sizes(state, [&] { small.frame(); }, [&] { large.frame(); });
}
BENCHMARK(BM_NavigatorNameShortAndLong)->Unit(benchmark::kMicrosecond)->Apply(velk::bench::with_range);

// What a table's fit measures of one cell, in the frame a reply arrives.
void BM_CellWidthShortAndLong(benchmark::State& state) {
    test::GuiHarness gui;
    const std::string small(kShort, 'w'), large(kLong, 'w');
    float sink = 0.0f;
    gui.frame([&] {
        velk::bench::time_two_sizes(state, [&] { sink += ui::cell_text_width(small); },
                                    [&] { sink += ui::cell_text_width(large); });
    });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_CellWidthShortAndLong)->Unit(benchmark::kMicrosecond)->Apply(velk::bench::with_range);

}  // namespace
