// Starts the test agent on its own with a fixture folder, so that the console
// can be tried without a real agent. Prints the port, serves until killed.
#include "support/test_agent.h"

#include <csignal>
#include <cstdio>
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
    std::printf("%u\n", agent.port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    agent.stop();
    return 0;
}
