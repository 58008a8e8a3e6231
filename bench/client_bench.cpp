// Requests that end at once beside many that hang: what the hanging ones
// cost the others on the network thread, which serves every socket of the
// process. One request alone, and a burst of 200 started together, beside
// 0, 1,000 and 4,000 requests held silent by their server.
#include "net/client.h"
#include "support/holding_server.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Countdown {
    std::mutex mutex;
    std::condition_variable zero;
    std::size_t left = 0;
    std::size_t failed = 0;
};

// Starts `count` requests and waits until every one has landed.
bool run_burst(velk::net::Client& client, const std::string& url, std::size_t count, std::size_t& failed) {
    auto countdown = std::make_shared<Countdown>();
    countdown->left = count;
    for (std::size_t i = 0; i < count; ++i)
        client.start({0, url, {}, {}}, [countdown](velk::net::Reply r) {
            std::lock_guard lock(countdown->mutex);
            if (!r) ++countdown->failed;
            if (--countdown->left == 0) countdown->zero.notify_all();
        });
    std::unique_lock lock(countdown->mutex);
    const bool all = countdown->zero.wait_for(lock, std::chrono::seconds(60), [&] { return countdown->left == 0; });
    failed += countdown->failed;
    return all;
}

void quick_beside_held(benchmark::State& state, std::size_t burst) {
    const auto held = static_cast<std::size_t>(state.range(0));
    velk::test::HoldingServer server({"127.0.0.1", "127.0.0.1"});
    velk::net::Client client;
    for (std::size_t i = 0; i < held; ++i) client.start({0, server.url(0, "/hold"), {}, {}}, [](velk::net::Reply) {});
    if (!server.wait_for_held(held, std::chrono::seconds(60))) {
        state.SkipWithError("the held requests did not all reach the server");
        return;
    }
    const std::string url = server.url(1, "/answer");
    std::size_t failed = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        if (!run_burst(client, url, burst, failed)) {
            state.SkipWithError("a request did not land within 60 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    state.counters["held"] = static_cast<double>(held);
    state.counters["failed"] = static_cast<double>(failed);
    if (failed) state.SkipWithError("a quick request failed");
}

void BM_OneRequestBesideHeldOnes(benchmark::State& state) { quick_beside_held(state, 1); }
void BM_BurstOf200BesideHeldOnes(benchmark::State& state) { quick_beside_held(state, 200); }

BENCHMARK(BM_OneRequestBesideHeldOnes)->Arg(0)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_BurstOf200BesideHeldOnes)->Arg(0)->Arg(1000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
