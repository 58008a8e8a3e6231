// The client with many requests that hang: one more to the same host or to
// another is sent at once and answered, and a request for which the process
// has no file descriptor left ends as a transport error that says so.
#include "net/client.h"

#include "support/holding_server.h"
#include "support/network_namespace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velk::net {
namespace {

using test::HoldingServer;
using test::loopback_hosts;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One GET whose reply the test waits for.
class Landing {
public:
    Landing(Client& client, const std::string& url) : state_(std::make_shared<State>()) {
        client.start({0, url, {}, {}}, [state = state_](Reply r) {
            std::lock_guard lock(state->mutex);
            state->reply = std::move(r);
            state->at = Clock::now();
            state->landed.notify_all();
        });
    }
    // The reply, once it came within `limit`.
    std::optional<Reply> wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(state_->mutex);
        state_->landed.wait_for(lock, limit, [&] { return state_->reply.has_value(); });
        return state_->reply;
    }
    Clock::time_point landed_at() {
        std::lock_guard lock(state_->mutex);
        return state_->at;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable landed;
        std::optional<Reply> reply;
        Clock::time_point at;
    };
    std::shared_ptr<State> state_;
};

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Holds `hold` requests silent on the hosts of the server's first
// `hold_hosts` listeners, round robin, then sends one more to the listener
// `answering`: it must come back at once.
void expect_answered_beside_held(HoldingServer& server, std::size_t hold, std::size_t hold_hosts,
                                 std::size_t answering) {
    Client client;
    std::vector<std::unique_ptr<Landing>> held;
    for (std::size_t i = 0; i < hold; ++i)
        held.push_back(std::make_unique<Landing>(client, server.url(i % hold_hosts, "/hold")));
    // Not asserted: the one more must be answered even where some of these were held back.
    EXPECT_TRUE(server.wait_for_held(hold, 10s)) << "only " << server.held() << " of " << hold << " reached the server";

    const auto sent = Clock::now();
    Landing answered(client, server.url(answering, "/answer"));
    const std::optional<Reply> reply = answered.wait(10s);
    ASSERT_TRUE(reply.has_value()) << "not answered within 10 s while " << hold << " requests hang";
    ASSERT_TRUE(*reply) << reply->error();
    EXPECT_EQ((*reply)->text, "ok");
    const double ms = millis(answered.landed_at() - sent);
    EXPECT_LT(ms, 250.0) << "answered after " << ms << " ms";
    for (const auto& h : held) EXPECT_FALSE(h->wait(0ms).has_value()) << "a held request ended";
    std::printf("answered after %.1f ms beside %zu held requests\n", ms, hold);
}

// Whether `holds` became true within `limit`.
template <class Holds>
bool holds_within(std::chrono::milliseconds limit, Holds&& holds) {
    const auto until = Clock::now() + limit;
    while (!holds()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// With nothing in flight the network thread sleeps without a timeout, so
// an idle console uses no processor time; a request started then wakes it
// at once, and so does the shutdown at the end.
TEST(HttpClientConcurrency, AnIdleClientSleepsUntilARequestWakesIt) {
    HoldingServer server({"127.0.0.1"});
    Client client;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(holds_within(5s, [&] { return client.in_flight() == 0 && client.is_asleep(); }))
            << "before request " << i << " the network thread never slept until woken";
        const auto sent = Clock::now();
        Landing answered(client, server.url(0, "/answer"));
        const std::optional<Reply> reply = answered.wait(5s);
        ASSERT_TRUE(reply.has_value()) << "request " << i << " not answered within 5 s";
        ASSERT_TRUE(*reply) << reply->error();
        const double ms = millis(answered.landed_at() - sent);
        EXPECT_LT(ms, 250.0) << "request " << i << " answered after " << ms << " ms";
    }
}

TEST(HttpClientConcurrency, ARequestIsAnsweredAtOnceWhileFortyToTheSameHostAndPortHang) {
    HoldingServer server({"127.0.0.1"});
    expect_answered_beside_held(server, 40, 1, 0);
}

TEST(HttpClientConcurrency, RequestsHangingOnThreeHundredHostsHoldNoOtherBack) {
    std::vector<std::string> hosts = loopback_hosts(300);
    hosts.push_back("127.0.0.1");
    HoldingServer server(hosts);
    expect_answered_beside_held(server, 300, 300, 300);
}

int fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    return 1;
}

// Runs in a process of its own: fills its descriptor table, then asks.
int out_of_descriptors() {
    // Where a network namespace can be made, a host name is asked for too:
    // nothing its lookup might send can leave the namespace.
    const bool isolated = test::enter_network_namespace();
    HoldingServer server({"127.0.0.1"});
    Client client;
    // Whatever the client makes on first use is made now, and the
    // connection is closed by the server, so none is kept for reuse.
    const std::optional<Reply> first = Landing(client, server.url(0, "/answer")).wait(20s);
    if (!first || !*first) return fail("the first request failed");

    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return fail("cannot lower the descriptor limit");
    std::vector<int> fillers;
    for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) fillers.push_back(fd);
    if (errno != EMFILE) return fail("the descriptor table did not fill");

    std::vector<std::string> urls = {server.url(0, "/answer")};
    // libcurl looks a name up on a thread with descriptors of its own.
    if (isolated) urls.push_back("http://velk-test-host.invalid/answer");
    std::string text;
    for (const std::string& url : urls) {
        const std::optional<Reply> starved = Landing(client, url).wait(20s);
        if (!starved) return fail("still waiting 20 s without a descriptor");
        if (starved->has_value()) return fail("a reply without a descriptor");
        if (starved->error() != no_descriptor_text(EMFILE)) {
            std::fprintf(stderr, "%s: %s\n", url.c_str(), starved->error().c_str());
            return fail("the error does not say that no descriptor was left");
        }
        text = starved->error();
    }

    for (const int fd : fillers) ::close(fd);
    const std::optional<Reply> after = Landing(client, server.url(0, "/answer")).wait(20s);
    if (!after || !*after) return fail("a request once descriptors were free again failed");
    std::fprintf(stderr, "%s ended as: %s\n", isolated ? "an address and a name" : "an address", text.c_str());
    std::fflush(stderr);
    return 0;
}

TEST(HttpClientConcurrency, ARequestWithNoDescriptorLeftEndsAsATransportErrorThatSaysSo) {
    EXPECT_EQ(no_descriptor_text(ENFILE), "No connection opened: the system has no file descriptor left");
    EXPECT_EQ(no_descriptor_text(ECONNREFUSED), "");
    // A fresh process: the descriptor limit and the full table stay its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string asked = test::can_make_network_namespace() ? "an address and a name" : "an address";
    EXPECT_EXIT(_exit(out_of_descriptors()), ::testing::ExitedWithCode(0),
                asked + " ended as: No connection opened: the process has all 256 file descriptors it may open in use");
}

// Raised at start, the soft limit is the hard one; in a child, so the limit
// of the test process stays as it was.
TEST(HttpClientConcurrency, TheDescriptorLimitIsRaisedToTheHardOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            if (limit.rlim_max < 512) _exit(fail("hard limit too low to check"));
            limit.rlim_cur = 256;
            ::setrlimit(RLIMIT_NOFILE, &limit);
            const std::size_t now = raise_descriptor_limit();
            rlimit after{};
            ::getrlimit(RLIMIT_NOFILE, &after);
            _exit(after.rlim_cur == limit.rlim_max && now == after.rlim_cur ? 0 : fail("not raised"));
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velk::net
