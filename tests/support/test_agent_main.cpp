// Starts the test agent on its own with a fixture folder, so that the console
// can be tried without a real agent. Prints the port, serves until killed.
// With a second argument, every request is appended to that file as
// "<connection> <preset> <body>", for end-to-end checks. VELK_TEST_AGENT_DELAY_MS
// holds every reply back that long, so that a client can quit with requests out.
// VELK_TEST_AGENT_HOLD names presets ("node-tree,db-list") whose replies are
// kept back until the agent stops, as an agent busy with long queries does.
#include "support/test_agent.h"

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>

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
    const char* delay_text = std::getenv("VELK_TEST_AGENT_DELAY_MS");
    const std::chrono::milliseconds delay(delay_text ? std::atoi(delay_text) : 0);
    const std::set<std::string> held = velk::test::preset_list(std::getenv("VELK_TEST_AGENT_HOLD"));
    const auto never = std::make_shared<velk::test::ReplyGate>();
    if (presets || delay.count() > 0 || !held.empty()) {
        agent.set_handler([&](const velk::test::RecordedRequest& r) -> std::optional<velk::test::FixtureReply> {
            if (presets) {
                std::lock_guard lock(presets_mutex);
                std::fprintf(presets, "%llu %s %s\n", static_cast<unsigned long long>(r.connection),
                             r.preset.empty() ? "-" : r.preset.c_str(), r.body.c_str());
                std::fflush(presets);
            }
            if (held.contains(r.preset))
                return velk::test::FixtureReply{200, "OK", "{}", "application/json", {}, false, never};
            if (delay.count() <= 0) return std::nullopt;
            return velk::test::FixtureReply{200, "OK", "{}", "application/json", delay};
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
