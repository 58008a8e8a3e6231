// Decoding and building a "node-tree" reply of 20,000 rows: the cost of a
// tree load or refresh. The goal is under 50 ms for both together.
#include "agent/agent.h"
#include "tree/parse/build.h"
#include "tree/parse/parse.h"
#include "tree/tree.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kGroups = 500;
constexpr int kHosts = 4000;
constexpr int kClusters = 500;
constexpr int kStrovel = 20;  // each prints its leader's address, as the cluster views expect
constexpr int kRows = 20000;

// Ids: groups 1.., hosts, clusters, then instances; parents always exist.
std::string node_tree_reply() {
    std::mt19937 rng(7);
    const auto pick = [&](int first, int count) { return first + int(rng() % unsigned(count)); };
    const int host0 = 1 + kGroups, cluster0 = host0 + kHosts, instance0 = cluster0 + kClusters;
    std::string out = R"({"result_code":0,"output":[{"id":0,"name":"All","node_type":"root","recursion_level":0})";
    for (int i = 1; i <= kGroups; ++i) {
        const int parent = i <= 50 ? 0 : pick(1, i - 1);
        out += fmt::format(R"(,{{"id":{},"parent_id":{},"name":"group {}","comment":"c","node_type":"group","recursion_level":1}})",
                           i, parent, i);
    }
    for (int i = 0; i < kHosts; ++i)
        out += fmt::format(
            R"(,{{"id":{},"parent_id":{},"name":"host-{}","node_type":"host","recursion_level":2,"info":{{"dns_name":"db{}.example","port":8080,"os":"linux"}}}})",
            host0 + i, pick(1, kGroups), i, i);
    for (int i = 0; i < kClusters; ++i) {
        const int id = cluster0 + i;
        if (i < kStrovel)
            out += fmt::format(
                R"(,{{"id":{},"parent_id":{},"name":"strovel {}","node_type":"cluster","recursion_level":2,"info":{{"cluster":"Strovel","strovel_map":{{"leader":1,"nodes":{{"1":{{"id":1,"ip":"10.1.{}.1","db-port":5432,"api-port":8080,"role":"kvb"}},"2":{{"id":2,"ip":"10.1.{}.2","db-port":5432,"api-port":8080,"role":"kvb"}}}}}}}}}})",
                id, pick(1, kGroups), i, i, i);
        else
            out += fmt::format(
                R"(,{{"id":{},"parent_id":{},"name":"patroni {}","node_type":"cluster","recursion_level":2,"info":{{"cluster":"Patroni","cluster_node_list":["m{}a","m{}b",null]}}}})",
                id, pick(1, kGroups), i, i, i);
    }
    for (int id = instance0; id < kRows; ++id) {
        const std::string cluster = rng() % 5 < 3 ? fmt::format(R"("cluster_parent_id":{},)", pick(cluster0, kClusters)) : "";
        out += fmt::format(
            R"(,{{"id":{},"parent_id":{},{}"name":"kvb {}","node_type":"instance","recursion_level":3,"info":{{"backups_dir":"/backup/{}","pgdata":"/data/{}","port":5432,"role":"{}","use_metrics":true}}}})",
            id, pick(host0, kHosts), cluster, id, id, id, id % 3 ? "replica" : "leader");
    }
    out += "]}";
    return out;
}

void BM_DecodeAndBuildNodeTree(benchmark::State& state) {
    const std::string body = node_tree_reply();
    auto agent = std::make_shared<velk::agent::Agent>();
    velk::tree::Tree tree(agent);
    for (auto _ : state) {
        auto rows = velk::tree::parse::decode_tree_body(*agent, body);
        if (!rows || rows->size() != kRows) {
            state.SkipWithError("the generated reply did not decode");
            break;
        }
        // Drops the previous tree too, as a reload does.
        velk::tree::parse::build_tree(tree, std::move(*rows));
        benchmark::DoNotOptimize(tree.node_index.size());
    }
    state.counters["rows"] = kRows;
    state.counters["MB"] = double(body.size()) / 1e6;
}
BENCHMARK(BM_DecodeAndBuildNodeTree)->Unit(benchmark::kMillisecond);

// The first load: no earlier tree to release.
void BM_DecodeAndBuildFirstNodeTree(benchmark::State& state) {
    const std::string body = node_tree_reply();
    auto agent = std::make_shared<velk::agent::Agent>();
    for (auto _ : state) {
        state.PauseTiming();
        agent->host_nodes->clear();
        agent->cluster_nodes->clear();
        auto tree = std::make_unique<velk::tree::Tree>(agent);
        state.ResumeTiming();
        auto rows = velk::tree::parse::decode_tree_body(*agent, body);
        velk::tree::parse::build_tree(*tree, std::move(*rows));
        benchmark::DoNotOptimize(tree->node_index.size());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecodeAndBuildFirstNodeTree)->Unit(benchmark::kMillisecond);

void BM_DecodeNodeTree(benchmark::State& state) {
    const std::string body = node_tree_reply();
    velk::agent::Agent agent;
    for (auto _ : state) benchmark::DoNotOptimize(velk::tree::parse::decode_tree_body(agent, body));
}
BENCHMARK(BM_DecodeNodeTree)->Unit(benchmark::kMillisecond);

}  // namespace
