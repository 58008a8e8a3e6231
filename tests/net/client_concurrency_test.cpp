// The client with many requests that hang: one more to the same host or to
// another is sent at once and answered, and a request for which the process
// has no file descriptor left ends as a transport error that says so.
#include "net/client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velk::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An HTTP server on loopback addresses that keeps every request for "/hold"
// without a word and answers any other at once, closing its connection.
// One thread polls every socket (poll, not select: a test may hold more
// than FD_SETSIZE of them open).
class HoldingServer {
public:
    explicit HoldingServer(const std::vector<std::string>& addresses) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        for (const std::string& address : addresses) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            socklen_t len = sizeof addr;
            if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
                ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 512) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
                if (fd >= 0) ::close(fd);
                throw std::runtime_error("holding server: cannot listen on " + address);
            }
            listeners_.push_back(fd);
            urls_.push_back("http://" + address + ":" + std::to_string(ntohs(addr.sin_port)));
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~HoldingServer() {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        for (const int fd : listeners_) ::close(fd);
        for (const auto& [fd, _] : connections_) ::close(fd);
        ::close(wake_);
    }
    HoldingServer(const HoldingServer&) = delete;
    HoldingServer& operator=(const HoldingServer&) = delete;

    std::string url(std::size_t listener, const std::string& path) const { return urls_.at(listener) + path; }

    // Waits (bounded) until at least `count` requests are held.
    bool wait_for_held(std::size_t count, std::chrono::milliseconds limit) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return held_ >= count; });
    }
    std::size_t held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    void serve() {
        std::vector<pollfd> fds;
        char buffer[4096];
        for (;;) {
            fds.clear();
            fds.push_back({wake_, POLLIN, 0});
            for (const int fd : listeners_) fds.push_back({fd, POLLIN, 0});
            for (const auto& [fd, _] : connections_) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                const int fd = fds[i].fd;
                if (i <= listeners_.size()) {
                    int accepted = -1;
                    while ((accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0)
                        connections_[accepted];
                    continue;
                }
                Connection& c = connections_[fd];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (n <= 0) {
                    ::close(fd);
                    connections_.erase(fd);
                    continue;
                }
                if (c.is_held) continue;
                c.request.append(buffer, static_cast<std::size_t>(n));
                if (c.request.find("\r\n\r\n") == std::string::npos) continue;
                if (c.request.find(" /hold ") != std::string::npos) {
                    c.is_held = true;
                    std::lock_guard lock(mutex_);
                    ++held_;
                    changed_.notify_all();
                    continue;
                }
                static constexpr char kReply[] =
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                (void)!::send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
                ::close(fd);
                connections_.erase(fd);
            }
        }
    }

    int wake_ = -1;
    std::vector<int> listeners_;
    std::vector<std::string> urls_;
    struct Connection {
        std::string request;
        bool is_held = false;  // read on only to see it close
    };
    std::map<int, Connection> connections_;  // server thread only
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::size_t held_ = 0;
};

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

// 127.0.1.1, 127.0.1.2, ... : loopback addresses of their own, one per host.
std::vector<std::string> loopback_hosts(std::size_t count) {
    std::vector<std::string> hosts;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = 257 + i;
        hosts.push_back("127.0." + std::to_string(a >> 8) + "." + std::to_string(a & 255));
    }
    return hosts;
}

// Holds `hold` requests silent on the hosts of the server's first
// `hold_hosts` listeners, round robin, then sends one more to the listener
// `answering`: it must come back at once.
void expect_answered_beside_held(HoldingServer& server, std::size_t hold, std::size_t hold_hosts,
                                 std::size_t answering) {
    Client client;
    std::vector<std::unique_ptr<Landing>> held;
    for (std::size_t i = 0; i < hold; ++i)
        held.push_back(std::make_unique<Landing>(client, server.url(i % hold_hosts, "/hold")));
    ASSERT_TRUE(server.wait_for_held(hold, 20s)) << "only " << server.held() << " of " << hold << " reached the server";

    const auto sent = Clock::now();
    Landing answered(client, server.url(answering, "/answer"));
    const std::optional<Reply> reply = answered.wait(10s);
    ASSERT_TRUE(reply.has_value()) << "not answered within 10 s while " << hold << " requests hang";
    ASSERT_TRUE(*reply) << reply->error();
    EXPECT_EQ((*reply)->text, "ok");
    const double ms = millis(answered.landed_at() - sent);
    EXPECT_LT(ms, 1000.0) << "answered after " << ms << " ms";
    for (const auto& h : held) EXPECT_FALSE(h->wait(0ms).has_value()) << "a held request ended";
    std::printf("answered after %.1f ms beside %zu held requests\n", ms, hold);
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

    const std::optional<Reply> starved = Landing(client, server.url(0, "/answer")).wait(20s);
    if (!starved) return fail("still waiting 20 s without a descriptor");
    if (starved->has_value()) return fail("a reply without a descriptor");
    if (starved->error() != no_descriptor_text(EMFILE)) {
        std::fprintf(stderr, "error text: %s\n", starved->error().c_str());
        return fail("the error does not say that no descriptor was left");
    }

    for (const int fd : fillers) ::close(fd);
    const std::optional<Reply> after = Landing(client, server.url(0, "/answer")).wait(20s);
    if (!after || !*after) return fail("a request once descriptors were free again failed");
    std::fprintf(stderr, "ended as: %s\n", starved->error().c_str());
    std::fflush(stderr);
    return 0;
}

TEST(HttpClientConcurrency, ARequestWithNoDescriptorLeftEndsAsATransportErrorThatSaysSo) {
    EXPECT_EQ(no_descriptor_text(ENFILE), "No connection opened: the system has no file descriptor left");
    EXPECT_EQ(no_descriptor_text(ECONNREFUSED), "");
    // A fresh process: the descriptor limit and the full table stay its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(out_of_descriptors()), ::testing::ExitedWithCode(0),
                "ended as: No connection opened: the process has all 256 file descriptors it may open in use");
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
