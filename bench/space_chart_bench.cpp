// The space chart of a host with 20 instances of 500 databases each, every
// database with its "Schemas" node below a "Databases" node: one headless
// frame, laid out again from the chunk figures as every frame does.
#include "support/gui_harness.h"
#include "tree/node.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>

namespace {

using namespace velk;
using tree::NodeId;
using tree::NodeType;

// Makes a node that carries its own space figure. Containers are given 0 here, and only databases
// get a size, so the totals are left to sum_space.
tree::NodeRef make(const agent::AgentHandle& agent, NodeId id, std::string name, std::uint64_t size) {
    auto n = std::make_shared<tree::Node>(tree::NodeHeader(id, std::move(name), "", net::make_address(), agent));
    n->header_mut().space_chunk.size = size;
    return n;
}

void BM_SpaceChartOfABigHost(benchmark::State& state) {
    test::GuiHarness gui;
    auto agent = std::make_shared<agent::Agent>();
    tree::NodeRef host = make(agent, {1, 0, 0, NodeType::Host}, "host", 0);
    // Counts up over all instances, folders and databases, which keeps their ids distinct and
    // clear of the host's id 1. The loops use 20 * (2 + 500 * 2) = 20,040 of them.
    std::uint64_t oid = 10;
    for (int i = 0; i < 20; ++i) {
        tree::NodeRef inst = make(agent, {oid++, 1, 0, NodeType::Instance}, fmt::format("inst{:02}", i), 0);
        tree::NodeRef dbs = make(agent, {oid++, 0, 0, NodeType::Folder}, "Databases", 0);
        for (int d = 0; d < 500; ++d) {
            // Sizes rise by 977 per database, from 1,000,000 to 1,487,523 at d = 499, so no two
            // databases of an instance are equal.
            tree::NodeRef db = make(agent, {oid++, 0, 0, NodeType::Database}, fmt::format("db{:03}", d),
                                    1000000u + static_cast<std::uint64_t>(d) * 977u);
            db->add_child(make(agent, {oid++, 0, 0, NodeType::Folder}, "Schemas", 0));
            dbs->add_child(db);
        }
        inst->add_child(dbs);
        tree::space::SpaceChunk logs{.name = "Logs", .detail = {}, .children = {}};
        // The log space is a chunk of the instance itself, with no tree node behind it. Its size
        // has to be set before push_back, which stores a copy.
        logs.size = 50000000;
        inst->header_mut().space_chunk.children.push_back(logs);
        host->add_child(inst);
    }
    // Has to run after the whole tree is attached, since it starts from the host and anything
    // added later would be left out. It is called once, outside the timed frames.
    tree::sum_space(host->header_mut());
    auto draw = [&] {
        ImGui::SetNextWindowSize({1400, 900});
        ui::Window w("##center");
        host->show_space_chart();
    };
    gui.frames(2, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_SpaceChartOfABigHost)->Unit(benchmark::kMicrosecond);

}  // namespace
