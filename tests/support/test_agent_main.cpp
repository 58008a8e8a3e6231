// Starts the test agent on its own with a fixture folder, so that the console
// can be tried without a real agent. Prints the port, serves until killed.
// With a second argument, every request is appended to that file as
// "<connection> <preset> <body>", for end-to-end checks.
#include "support/test_agent.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>

int main(int argc, char** argv) {
    // Block the signals before any thread starts, so that every thread inherits
    // the mask and sigwait below is the one place that receives them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    velk::test::TestAgent agent;
    if (argc > 1) agent.load_fixture_dir(argv[1]);
    std::FILE* presets = argc > 2 ? std::fopen(argv[2], "a") : nullptr;
    std::mutex presets_mutex;
    if (presets) {
        agent.set_handler([&](const velk::test::RecordedRequest& r) -> std::optional<velk::test::FixtureReply> {
            std::lock_guard lock(presets_mutex);
            std::fprintf(presets, "%llu %s %s\n", static_cast<unsigned long long>(r.connection),
                         r.preset.empty() ? "-" : r.preset.c_str(), r.body.c_str());
            std::fflush(presets);
            return std::nullopt;
        });
    }
    std::printf("%u\n", agent.port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    agent.stop();
    if (presets) std::fclose(presets);
    return 0;
}
