// Headless navigator frames over a large tree of real host and instance
// nodes: one open group of 20,000 hosts, one of them open with 2,000
// instances, the current node deep inside.
#include "info_rows/language.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/group/group.h"
#include "tree/host/host.h"
#include "tree/instance/instance.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <functional>
#include <memory>

namespace {

using namespace velk;
using namespace velk::tree;

// Times how long the navigator takes to draw when far more nodes are open than the window can
// show. Each case builds its nodes by hand, marks the parents on the way as opened, draws a few
// frames so the list settles, and then times further frames of the same state. The first case
// draws from tree.root with a node selected; the second draws the children of a database node
// directly, at two sizes, scrolled to the middle.
void BM_NavigatorLargeOpenTree(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    auto header = [&](NodeId id, std::string name) {
        return NodeHeader(id, std::move(name), "", net::make_address(), agent);
    };
    auto big = std::make_shared<group::Group>(header({1, 0, 0, NodeType::Group}, "big"), tree.view_kind);
    big->header().opened = true;
    std::shared_ptr<host::Host> open_host;
    for (std::uint64_t i = 0; i < 20000; ++i) {
        std::string name = fmt::format("host-{:05}", i);
        auto host = std::make_shared<host::Host>(header({100 + i, 1, 0, NodeType::Host}, name),
                                                 host::HostInfo{std::move(name), 22, "linux"});
        // Host 10 has the id 110, the number that the instances below give as their parent.
        if (i == 10) open_host = host;
        big->add_child(host);
    }
    open_host->header().opened = true;
    NodeRef deep;
    // Ids start at 50000, above the last host id of 20099, so no instance shares a number with a
    // host. Ports go from 5432 to 5531 and then repeat.
    for (std::uint64_t i = 0; i < 2000; ++i) {
        auto inst = std::make_shared<instance::Instance>(
            header({50000 + i, 110, 50000 + i, NodeType::Instance}, fmt::format("inst-{:04}", i)),
            instance::InstanceInfo{"/backups", "/data", "", static_cast<std::uint16_t>(5432 + i % 100),
                                   instance::InstanceRole::Leader, false},
            open_host, NodeWeak());
        open_host->add_child(inst);
        if (i == 1500) deep = inst;
    }
    tree.root->add_child(big);
    tree.select_node(deep);
    const info_rows::Language& lang = info_rows::english();
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({280, 800});
        ui::Window w("nav", nullptr, ImGuiWindowFlags_NoDecoration);
        tree.root->show_children(tree, tree.current() != nullptr, lang);
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_NavigatorLargeOpenTree)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// An open "Tables" folder of `count` tables under an open schema, the view
// scrolled to its middle.
struct OpenFolder {
    velk::test::GuiHarness gui;
    std::shared_ptr<Node> database;
    Tree tree;
    std::function<void()> draw;

    OpenFolder(const agent::AgentHandle& agent, std::size_t count) : tree(agent) {
        auto header = [&](NodeId id, std::string name) {
            return NodeHeader(id, std::move(name), "", net::make_address("db1", 5432), agent);
        };
        database = std::make_shared<Node>(header({16384, 1, 3, NodeType::Database}, "shop"));
        auto schema = std::make_shared<Node>(header({2200, 16384, 3, NodeType::Schema}, "public"));
        // The folder reuses the schema's number 2200 and is told apart from it by its type, Table;
        // the tables in it carry 2200 as their parent too.
        auto folder = std::make_shared<Node>(header({2200, 2200, 3, NodeType::Table}, "Tables"));
        // The list is filled on its own, with its space reserved once, and then moved into the
        // folder in one go instead of adding the tables child by child.
        NodeList tables;
        tables.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i)
            tables.push_back(std::make_shared<Node>(header({30000 + i, 2200, 3, NodeType::Table}, fmt::format("t_{:06}", i))));
        folder->header_mut().children = std::move(tables);
        folder->header().opened = true;
        schema->header_mut().children.push_back(folder);
        schema->header().opened = true;
        database->header_mut().children.push_back(schema);
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({280, 800});
            ui::Window window{"nav", nullptr, ImGuiWindowFlags_NoDecoration};
            database->show_children(tree, false, info_rows::english());
            // Has to run inside the window, since it acts on the current one. The scroll limit
            // comes from the content of the frame before, so it is 0 in the first frame and the
            // middle is reached only after a few more, which the four frames below allow for.
            ImGui::SetScrollY(ImGui::GetScrollMaxY() * 0.5f);
        };
        gui.frames(4, draw);
    }
};

// The settled frame of a 2,500-table and a 250,000-table folder: the frame
// costs what is in view, so the ratio stays near one.
void BM_NavigatorOpenFolderTwoSizes(benchmark::State& state) {
    auto agent = std::make_shared<agent::Agent>();
    OpenFolder small(agent, 2500), large(agent, 250000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_NavigatorOpenFolderTwoSizes)->Unit(benchmark::kMicrosecond)->Apply(velk::bench::with_range);

}  // namespace
