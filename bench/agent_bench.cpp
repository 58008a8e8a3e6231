// 2,000 run-preset requests started in one frame against the local test
// agent: what the starting frame costs the GUI thread, what each later
// polling frame costs, and the wall time per request until all have landed.
#include "agent/agent.h"
#include "agent/decode.h"
#include "support/test_agent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velk::agent::PendingRequest;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_TwoThousandRunPresets(benchmark::State& state) {
    constexpr std::size_t kRequests = 2000;
    velk::test::TestAgent server;
    server.on_preset("db-list", {200, "OK", R"({"result_code":0,"output":"[{\"oid\":1,\"name\":\"sales\"}]"})"});
    velk::agent::Agent agent;
    agent.host = "127.0.0.1";
    agent.port = server.port();
    agent.ticket = "bench-ticket";
    // Shared with the callback, so a completion that still runs after the
    // benchmark returns counts into a live counter.
    auto wakes = std::make_shared<std::atomic<std::size_t>>(0);
    velk::net::RepaintContext repaint([wakes] { wakes->fetch_add(1, std::memory_order_relaxed); });
    agent.repaint_ctx = repaint;
    const auto conn = velk::agent::ConnStr::from_address(velk::net::SocketAddress{"127.0.0.1", 5432}, "sales");

    double start_frame_us = 0, max_send_us = 0, max_poll_frame_us = 0, poll_frames = 0;
    std::size_t completed = 0, errors = 0;
    for (auto _ : state) {
        std::vector<std::optional<PendingRequest>> fields(kRequests);
        std::vector<std::string> texts(kRequests);
        const auto begin = Clock::now();
        // The starting frame: every send returns at once.
        for (auto& field : fields) {
            const auto t0 = Clock::now();
            agent.send_preset(agent.host, velk::agent::PresetRequest{"db-list", conn}, field);
            max_send_us = std::max(max_send_us, micros(Clock::now() - t0));
        }
        start_frame_us = micros(Clock::now() - begin);

        // Later frames, as the GUI would run them on each wake-up: one
        // non-blocking poll of every slot.
        std::size_t left = kRequests;
        completed = 0;
        while (left > 0) {
            const auto f0 = Clock::now();
            for (std::size_t i = 0; i < kRequests; ++i) {
                if (!fields[i]) continue;
                if (auto error = velk::agent::poll_reply_text(agent, repaint, fields[i], texts[i])) ++errors;
                if (!fields[i] || fields[i]->error) {
                    fields[i].reset();
                    --left;
                    ++completed;
                }
            }
            max_poll_frame_us = std::max(max_poll_frame_us, micros(Clock::now() - f0));
            ++poll_frames;
            if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        benchmark::DoNotOptimize(texts.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["requests"] = static_cast<double>(kRequests);
    state.counters["completed"] = static_cast<double>(completed);
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["per_request"] =
        benchmark::Counter(static_cast<double>(kRequests) * iterations,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["start_frame_us"] = start_frame_us;
    state.counters["max_send_us"] = max_send_us;
    state.counters["max_poll_frame_us"] = max_poll_frame_us;
    state.counters["poll_frames"] = poll_frames / iterations;
    if (completed != kRequests || errors != 0) state.SkipWithError("not every request completed cleanly");
}
BENCHMARK(BM_TwoThousandRunPresets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
