// Decoding and building a "node-tree" reply of 20,000 rows: the cost of a
// tree load or refresh. The goal is under 25 ms for both together, freeing
// the old tree included (measured alone as well). And the memory a reply of 50 MB takes while it is
// decoded, beyond the body itself (goal: under 4 times the body).
#include "agent/agent.h"
#include "allocations.h"
#include "tree/parse/build.h"
#include "tree/parse/parse.h"
#include "tree/instance/instance.h"
#include "tree/tree.h"
#include "stats.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <fstream>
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
std::string node_tree_reply(int rows = kRows) {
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
    for (int id = instance0; id < rows; ++id) {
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
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = velk::bench::allocations();
        auto rows = velk::tree::parse::decode_tree_body(*agent, body);
        if (!rows || rows->size() != kRows) {
            state.SkipWithError("the generated reply did not decode");
            break;
        }
        // Drops the previous tree too, as a reload does.
        velk::tree::parse::build_tree(tree, std::move(*rows));
        benchmark::DoNotOptimize(tree.node_index.size());
        allocations += velk::bench::allocations() - before;
    }
    state.counters["rows"] = kRows;
    state.counters["MB"] = double(body.size()) / 1e6;
    // Per reload, decoding included; the size of the node most rows make.
    state.counters["allocs"] = double(allocations) / double(state.iterations());
    state.counters["instance_bytes"] = double(sizeof(velk::tree::instance::Instance));
}
BENCHMARK(BM_DecodeAndBuildNodeTree)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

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

// Freeing a 20,000-row tree alone: a reload with no rows.
void BM_ReleaseNodeTree(benchmark::State& state) {
    const std::string body = node_tree_reply();
    auto agent = std::make_shared<velk::agent::Agent>();
    velk::tree::Tree tree(agent);
    for (auto _ : state) {
        state.PauseTiming();
        velk::tree::parse::build_tree(tree, std::move(*velk::tree::parse::decode_tree_body(*agent, body)));
        state.ResumeTiming();
        velk::tree::parse::build_tree(tree, {});
        benchmark::DoNotOptimize(tree.node_index.size());
    }
}
BENCHMARK(BM_ReleaseNodeTree)->Unit(benchmark::kMillisecond);

void BM_DecodeNodeTree(benchmark::State& state) {
    const std::string body = node_tree_reply();
    velk::agent::Agent agent;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = velk::bench::allocations();
        benchmark::DoNotOptimize(velk::tree::parse::decode_tree_body(agent, body));
        allocations += velk::bench::allocations() - before;
    }
    state.counters["allocs"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_DecodeNodeTree)->Unit(benchmark::kMillisecond);

// A field of /proc/self/status in kB (VmRSS, VmHWM).
long status_kb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Makes the peak resident size start again from the current one.
bool reset_peak_rss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// A 50 MB "node-tree" reply decoded into rows: the peak of resident memory
// beyond what the process held with the body in hand, against the body's size,
// and what the rows keep of it.
// Freed memory goes back to the system first, so reused heap pages cannot
// hide what the decode takes.
void BM_DecodeNodeTree50MBPeakMemory(benchmark::State& state) {
    constexpr std::size_t kTarget = 50'000'000;
    // Scaled from the size of the 20,000-row reply, growing until it is large enough.
    int rows = int(double(kTarget) / double(node_tree_reply().size()) * kRows);
    std::string body = node_tree_reply(rows);
    while (body.size() < kTarget) body = node_tree_reply(rows += rows / 50);
    velk::agent::Agent agent;
    double peak_extra = 0, rows_held = 0;
    std::size_t rows_read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        if (!reset_peak_rss()) {
            state.SkipWithError("the peak resident size cannot be reset here");
            break;
        }
        const long base = status_kb("VmRSS");
        state.ResumeTiming();
        auto rows = velk::tree::parse::decode_tree_body(agent, body);
        state.PauseTiming();
        peak_extra = double(status_kb("VmHWM") - base) * 1024.0;
        rows_held = double(status_kb("VmRSS") - base) * 1024.0;
        if (!rows) {
            state.SkipWithError("the generated reply did not decode");
            break;
        }
        rows_read = rows->size();
        rows = {};
        state.ResumeTiming();
    }
    state.counters["MB"] = double(body.size()) / 1e6;
    state.counters["rows"] = double(rows_read);
    state.counters["peak_extra_MB"] = peak_extra / 1e6;
    state.counters["peak_extra_per_body"] = peak_extra / double(body.size());
    // Of the peak, what the decoded rows still hold once the decode is done.
    state.counters["rows_MB"] = rows_held / 1e6;
}
BENCHMARK(BM_DecodeNodeTree50MBPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
