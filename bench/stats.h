#pragma once
// What a benchmark of a goal reports besides the median of its repetitions:
// the lowest and highest of them, and for a frame that must not grow with
// the data off screen, the ratio between two sizes timed in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velk::bench {

// Given to a registration as `->Apply(velk::bench::with_range)`.
inline void with_range(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Times `small` and `large` alternately, one call each per iteration, so
// both see the same load; reports each one's mean time in milliseconds and
// their ratio. The benchmark's own time is both together.
inline void time_two_sizes(benchmark::State& state, const std::function<void()>& small,
                           const std::function<void()>& large) {
    using Clock = std::chrono::steady_clock;
    double small_s = 0, large_s = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        small();
        const auto b = Clock::now();
        large();
        const auto c = Clock::now();
        small_s += std::chrono::duration<double>(b - a).count();
        large_s += std::chrono::duration<double>(c - b).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ms"] = small_s * 1e3 / n;
    state.counters["large_ms"] = large_s * 1e3 / n;
    state.counters["ratio"] = small_s > 0 ? large_s / small_s : 0;
}

}  // namespace velk::bench
