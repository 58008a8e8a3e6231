// Headless frames of a Patroni page with 50 members after 10 refreshes in a
// row: the goal is a frame under 2 ms once the replies are in.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/cluster/patroni/patroni_cluster.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <thread>

namespace {

using namespace velk;
using tree::cluster::patroni::PatroniCluster;

// Times the cluster page against two local test agents, one answering for the cluster and one for
// its members. The page is drawn once, refreshed ten times, and then drawn until fifty requests
// have reached the member agent or ten seconds have passed. The timed loop begins only after 200
// further frames, so that start-up work stays out of the figure.
void BM_PatroniPageFiftyMembers(benchmark::State& state) {
    test::GuiHarness gui;
    test::TestAgent cluster("127.38.0.2", tree::cluster::patroni::kPatroniPort);
    test::TestAgent member("127.38.0.3", 0);
    std::string rows;
    // Row 0 is the leader on port 5000 and has no comma before it; rows 1 to 49 are replicas on
    // ports 5001 to 5049. Every api_url points at the one member agent, so its request count
    // covers all fifty members.
    for (int i = 0; i < 50; ++i)
        rows += fmt::format(R"({}{{"name":"m{}","role":"{}","state":"running","api_url":"{}/patroni","host":"127.38.0.3","port":{},"timeline":1,"lag":0}})",
                            i ? "," : "", i, i ? "replica" : "leader", member.base_url(), 5000 + i);
    cluster.on_path("GET", "/config", {200, "OK", test::read_fixture("patroni/config.json")});
    cluster.on_path("GET", "/cluster", {200, "OK", R"({"members":[)" + rows + "]}"});
    member.on_path("GET", "/status", {200, "OK", test::read_fixture("patroni/status_replica.json")});
    auto agent = std::make_shared<agent::Agent>();
    agent->repaint_ctx = net::RepaintContext([] {});
    tree::Tree tree(agent);
    auto node = std::make_shared<PatroniCluster>(
        tree::NodeHeader({50, 0, 0, tree::NodeType::Cluster}, "pc", "", net::make_address(), agent),
        tree::cluster::ClusterInfo{tree::cluster::ClusterKind::Patroni, {"127.38.0.2"}},
        net::make_address("127.38.0.2", 3000));
    // The child nodes use the same host and the same ports, 5000 to 5049, as the rows of the
    // cluster reply.
    for (std::uint64_t i = 0; i < 50; ++i)
        node->header_mut().children.push_back(std::make_shared<tree::Node>(
            tree::NodeHeader({100 + i, 50, 100 + i, tree::NodeType::Instance}, fmt::format("inst-{}", i), "",
                             net::make_address("127.38.0.3", static_cast<std::uint16_t>(5000 + i)), agent)));
    tree.select_node(node);
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 780});
        ui::Window window{"page", nullptr, ImGuiWindowFlags_NoTitleBar};
        tree.current()->show_panel(tree, info_rows::english());
    };
    gui.frame(draw);
    for (int i = 0; i < 10; ++i) node->patroni_fetch();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && member.request_count() < 50) {
        gui.frame(draw);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The count above tells of requests received, not of replies shown, so these frames give the
    // last replies time to be taken in.
    for (int i = 0; i < 200; ++i) gui.frame(draw);  // status replies in
    // A page whose members never came measures an empty table: the shared
    // network thread may still be busy with what an earlier case sent.
    if (member.request_count() < 50) state.SkipWithError("the member list did not arrive in time");
    for (auto _ : state) gui.frame(draw);
    // The total since the member agent started, warm-up included, not a figure per frame.
    state.counters["status_requests"] = static_cast<double>(member.request_count());
}
BENCHMARK(BM_PatroniPageFiftyMembers)->Unit(benchmark::kMicrosecond);

}  // namespace
