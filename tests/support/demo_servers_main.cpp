// Starts what the demo serves (see demo_servers.h) and writes the console's
// settings file for it, then serves until SIGINT or SIGTERM.
// Usage: velk_demo_servers DEMO_DIR SETTINGS_FILE
// The settings file appears only once every server listens, so a script can
// wait for it; a port that is taken ends the program with an error naming it.
// VELK_DEMO_HOLD names presets ("common-settings,db-list") whose replies the
// agent keeps back until it stops, as a busy agent does.
#include "support/demo_servers.h"
#include "support/test_agent.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEMO_DIR SETTINGS_FILE\n", argv[0]);
        return 2;
    }
    // Blocked before any thread starts, so that sigwait below is the one
    // place that receives them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::set<std::string> held = velk::test::preset_list(std::getenv("VELK_DEMO_HOLD"));
    try {
        velk::test::DemoServers servers(argv[1], std::move(held));
        const std::filesystem::path settings = argv[2];
        const std::filesystem::path partial = settings.string() + ".part";
        {
            std::ofstream out(partial);
            out << servers.settings_toml();
            if (!out) throw std::runtime_error(std::string("demo: cannot write ") + argv[2]);
        }
        std::filesystem::rename(partial, settings);
        std::string agents;
        for (const std::string& address : servers.agent_addresses()) agents += " " + address;
        std::printf("demo: test agent on port %u of%s\n", servers.agent_port(), agents.c_str());
        for (const std::string& peer : servers.rest_addresses()) std::printf("demo: cluster member REST on %s\n", peer.c_str());
        std::printf("demo: chat stand-in at %s\n", servers.chat_url().c_str());
        std::fflush(stdout);
        int sig = 0;
        sigwait(&set, &sig);
        servers.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
