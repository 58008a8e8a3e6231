// Sessions on a busy server: reading a 20,000-session reply into its map and
// lock graph, and building a 5,000-session lock graph of a 500-long chain, a
// 4,000-leaf star and a 50-session cycle.
#include "json/reader.h"
#include "tree/instance/database/sessions/lock_graph.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

using namespace velk::tree::instance::database::sessions;

std::string reply_of(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        const std::string blockers = i % 10 == 0 || i < 10 ? "[]" : fmt::format("[{}]", 1000 + i - i % 10);
        out += fmt::format(
            R"({{"pid":{},"application_name":"app","backend_start":"2026-12-15 06:10:02.118334+03",)"
            R"("backend_type":"client backend","client_addr":"10.0.0.1","client_hostname":null,"db_name":"shop",)"
            R"("blocking_pids":{},"query":"select * from sales.orders where id = {};","query_id":-2991956809982155314,)"
            R"("query_start":"2026-12-15 06:12:40+03","query_age":"00:00:01","query_age_sec":1,"status":"active",)"
            R"("tx_age":"00:00:01","tx_age_sec":1,"user_name":"app","wait":"Lock: relation","wait_age":"00:00:01",)"
            R"("blocked_obj_list":[{{"lock_mode":"ShareLock","object_type":"table","schema_object_name":"sales.orders"}}],)"
            R"("xid":"{}"}})",
            1000 + i, blockers, i, 35000 + i);
    }
    return out + "]";
}

void BM_LoadTwentyThousandSessions(benchmark::State& state) {
    const std::string body = reply_of(20000);
    for (auto _ : state) {
        auto doc = velk::json::Document::parse(body);
        auto list = read_lock_list(doc->root());
        ProcessMap map;
        for (Process& p : *list) map[p.pid] = std::make_shared<Process>(p);
        auto view = build_lock_graph(*list, map);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_LoadTwentyThousandSessions)->Unit(benchmark::kMillisecond);

void BM_BuildMixedLockGraph(benchmark::State& state) {
    LockList list;
    auto add = [&](std::uint64_t pid, std::vector<std::uint64_t> blockers) {
        Process p;
        p.pid = pid;
        p.blocking_pids = std::move(blockers);
        list.push_back(std::move(p));
    };
    add(1, {});
    for (std::uint64_t i = 2; i <= 500; ++i) add(i, {i - 1});             // chain
    add(1001, {});
    for (std::uint64_t i = 0; i < 4000; ++i) add(2000 + i, {1001});       // star
    for (std::uint64_t i = 0; i < 50; ++i) add(9000 + i, {9000 + (i + 1) % 50});  // cycle
    ProcessMap map;
    for (const Process& p : list) map[p.pid] = std::make_shared<Process>(p);
    for (auto _ : state) {
        auto view = build_lock_graph(list, map);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_BuildMixedLockGraph)->Unit(benchmark::kMillisecond);

}  // namespace
