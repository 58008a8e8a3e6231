// Headless navigator frames over a large tree: one open group of 20,000 hosts,
// one of them open with 2,000 instances, the current node deep inside.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "tree/group/group.h"
#include "tree/tree.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>

namespace {

using namespace velk;
using namespace velk::tree;

void BM_NavigatorLargeOpenTree(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    auto header = [&](NodeId id, std::string name) {
        return NodeHeader(id, std::move(name), "", net::make_address(), agent);
    };
    auto big = std::make_shared<group::Group>(header({1, 0, 0, NodeType::Group}, "big"), tree.view_kind);
    big->header().opened = true;
    NodeRef open_host;
    for (std::uint64_t i = 0; i < 20000; ++i) {
        auto host = std::make_shared<Node>(header({100 + i, 1, 0, NodeType::Host}, fmt::format("host-{:05}", i)));
        if (i == 10) open_host = host;
        big->add_child(host);
    }
    open_host->header().opened = true;
    NodeRef deep;
    for (std::uint64_t i = 0; i < 2000; ++i) {
        auto instance = std::make_shared<Node>(header({50000 + i, 110, 50000 + i, NodeType::Instance}, "inst"));
        open_host->header_mut().children.push_back(instance);
        if (i == 1500) deep = instance;
    }
    tree.root->add_child(big);
    tree.select_node(deep);
    const info_rows::Language& lang = info_rows::english();
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({280, 800});
        ImGui::Begin("nav", nullptr, ImGuiWindowFlags_NoDecoration);
        tree.root->show_children(tree, tree.current() != nullptr, lang);
        ImGui::End();
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_NavigatorLargeOpenTree)->Unit(benchmark::kMicrosecond);

}  // namespace
