// A member update of a big strovel cluster: 1,000 map nodes, every one
// matched to one of 1,000 instance children by address.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace velk;
using namespace velk::tree;
using namespace velk::tree::cluster::strovel;

void BM_StrovelUpdateMembers(benchmark::State& state) {
    constexpr std::uint64_t n = 1000;
    auto agent = std::make_shared<agent::Agent>();
    auto node = std::make_shared<StrovelCluster>(
        NodeHeader({1, 0, 0, NodeType::Cluster}, "c", "", net::make_address("h", 1), agent));
    // The leader id is n + 1 = 1001, while the nodes below have ids 1 to 1000.
    StrovelMapParsed map{n + 1, {}};  // no leader among them: no output line per update
    for (std::uint64_t i = 1; i <= n; ++i) {
        // Splitting i over two octets keeps addresses valid and distinct past 255: i = 1000 gives
        // 10.0.3.232. The instance child made below uses the same ip and port 5432, which is what
        // lets the two be matched.
        const std::string ip = fmt::format("10.0.{}.{}", i / 256, i % 256);
        map.nodes.emplace(std::to_string(i), StrovelNodeParsed{i, ip, 5432, 8080, StrovelNodeKind::Kvb});
        node->header_mut().children.push_back(std::make_shared<Node>(
            NodeHeader({10000 + i, 1, 10000 + i, NodeType::Instance}, "i", "", net::make_address(ip, 5432), agent)));
    }
    for (auto _ : state) {
        // The same map is applied each time, so after the first iteration this measures an update
        // in which the membership has not changed.
        strovel_update_members(*node, map);
        benchmark::DoNotOptimize(node->members.size());
    }
}
BENCHMARK(BM_StrovelUpdateMembers)->Unit(benchmark::kMillisecond);

// A cluster page that is drawn by hand, one frame per call. The member order matters: tree and
// node are initialized from agent, so agent has to be declared before them.
struct Page {
    test::GuiHarness gui;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::shared_ptr<StrovelCluster> node = std::make_shared<StrovelCluster>(
        NodeHeader({1, 0, 0, NodeType::Cluster}, "c", "", net::make_address("127.0.0.1", 1), agent));

    // Repaint requests go to an empty callback, since frames come only from explicit calls to
    // frame().
    Page() { agent->repaint_ctx = net::RepaintContext([] {}); }
    void frame() {
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ui::Window window{"page", nullptr, ImGuiWindowFlags_NoTitleBar};
            node->show(tree, info_rows::english());
        });
    }
};

// Idle frames of the page once a 5 MB "logs" reply is in the output view.
void BM_StrovelPageFiveMegabyteLog(benchmark::State& state) {
    Page page;
    test::TestAgent member;
    std::string body;
    // Stops at the first whole line that brings the body to 5,000,000 bytes or more.
    for (int i = 0; body.size() < 5'000'000; ++i)
        body += fmt::format("2026-12-15T10:00:00Z INFO strovel::raft applied index {} term 3 from node {}\n", i, i % 7);
    member.on_path("GET", "/logs", {200, "OK", body});
    // A map request gets an error instead of a member list, which keeps the output as the page's
    // main content.
    member.on_path("GET", "/map", {503, "Service Unavailable", ""});
    // Points the cluster's requests at the local test server in place of a real member.
    page.node->pool.ips = {member.base_url()};
    page.node->bottom_panel.share = 0.65f;  // about 500 of the page's 760
    strovel_get_logs(*page.node);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The reply arrives while frames are being drawn, so the loop draws and naps until output
    // appears. The 20-second limit stops a reply that never comes from hanging the run;
    // output_bytes would then report 0.
    while (page.node->output.empty() && std::chrono::steady_clock::now() < until) {
        page.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Untimed frames absorb the first layout of the new text, leaving idle frames to measure.
    for (int i = 0; i < 50; ++i) page.frame();
    for (auto _ : state) page.frame();
    state.counters["output_bytes"] = static_cast<double>(page.node->output.size());
}
BENCHMARK(BM_StrovelPageFiveMegabyteLog)->Unit(benchmark::kMillisecond);

// Frames of the page with a members table of 200 rows.
void BM_StrovelPageTwoHundredMembers(benchmark::State& state) {
    Page page;
    StrovelMapParsed map{201, {}};  // no leader among them: no output line
    for (std::uint64_t i = 1; i <= 200; ++i)
        map.nodes.emplace(std::to_string(i), StrovelNodeParsed{i, fmt::format("10.1.{}.{}", i / 256, i % 256), 5432,
                                                               8080, i % 2 ? StrovelNodeKind::Kvb : StrovelNodeKind::Jxd});
    // Fills the members directly from the map, so this benchmark needs no server. The "rows"
    // counter reports how many members the page really holds.
    strovel_update_members(*page.node, map);
    page.node->bottom_panel.share = 0.13f;  // about 100 of 760
    for (int i = 0; i < 20; ++i) page.frame();
    for (auto _ : state) page.frame();
    state.counters["rows"] = static_cast<double>(page.node->members.size());
}
BENCHMARK(BM_StrovelPageTwoHundredMembers)->Unit(benchmark::kMillisecond);

}  // namespace
