// A member update of a big strovel cluster: 1,000 map nodes, every one
// matched to one of 1,000 instance children by address.
#include "tree/cluster/strovel/strovel_cluster.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <memory>

namespace {

using namespace velk;
using namespace velk::tree;
using namespace velk::tree::cluster::strovel;

void BM_StrovelUpdateMembers(benchmark::State& state) {
    constexpr std::uint64_t n = 1000;
    auto agent = std::make_shared<agent::Agent>();
    auto node = std::make_shared<StrovelCluster>(
        NodeHeader({1, 0, 0, NodeType::Cluster}, "c", "", net::make_address("h", 1), agent));
    StrovelMapParsed map{n + 1, {}};  // no leader among them: no output line per update
    for (std::uint64_t i = 1; i <= n; ++i) {
        const std::string ip = fmt::format("10.0.{}.{}", i / 256, i % 256);
        map.nodes.emplace(std::to_string(i), StrovelNodeParsed{i, ip, 5432, 8080, StrovelNodeKind::Kvb});
        node->header_mut().children.push_back(std::make_shared<Node>(
            NodeHeader({10000 + i, 1, 10000 + i, NodeType::Instance}, "i", "", net::make_address(ip, 5432), agent)));
    }
    for (auto _ : state) {
        strovel_update_members(*node, map);
        benchmark::DoNotOptimize(node->members.size());
    }
}
BENCHMARK(BM_StrovelUpdateMembers)->Unit(benchmark::kMillisecond);

}  // namespace
