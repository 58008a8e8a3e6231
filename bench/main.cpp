// Every benchmark runs several times and reports the median, mean and spread:
// this machine is shared, so one run says little. Options given on the
// command line win over these defaults. The allocator is set up as the
// console sets it up.
#include "app/allocator.h"

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    velk::app::keep_freed_memory();
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false, aggregates = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        repetitions = repetitions || a.starts_with("--benchmark_repetitions");
        aggregates = aggregates || a.starts_with("--benchmark_report_aggregates_only") ||
                     a.starts_with("--benchmark_display_aggregates_only");
    }
    static char kRepetitions[] = "--benchmark_repetitions=5";
    static char kAggregates[] = "--benchmark_display_aggregates_only=true";
    if (!repetitions) args.push_back(kRepetitions);
    if (!aggregates) args.push_back(kAggregates);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
