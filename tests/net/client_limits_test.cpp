// The client with replies a real server can send and peers that vanish:
// what a big body costs, a body over the limit, and a host that drops off
// the network in the middle of a request.
#include "net/client.h"

#include "net/oneshot.h"

#include "support/big_allocations.h"
#include "support/network_namespace.h"

#include "json/value.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

using namespace std::chrono_literals;
using test::can_make_network_namespace;
using test::enter_network_namespace;
using test::set_loopback;

// What the server answers one connection with: `bytes` of "x", announced by
// a Content-Length or sent chunked without one.
struct Answer {
    std::size_t bytes = 0;
    bool announced = true;
};

bool send_all(int fd, const char* data, std::size_t size) {
    while (size) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An HTTP server on 127.0.0.1 that writes big bodies from one small buffer,
// so that what it sends is not in the client's allocation peak (the test
// agent keeps each reply as one string). One connection per answer, in order.
class BodyServer {
public:
    explicit BodyServer(std::vector<Answer> answers) : answers_(std::move(answers)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BodyServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big"; }

private:
    void serve() {
        const std::string chunk(64 << 10, 'x');
        for (const Answer& a : answers_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
            reply += a.announced ? "Content-Length: " + std::to_string(a.bytes) + "\r\n\r\n"
                                 : std::string("Transfer-Encoding: chunked\r\n\r\n");
            bool open = send_all(fd, reply.data(), reply.size());
            for (std::size_t left = a.bytes; open && left;) {
                const std::size_t n = std::min(left, chunk.size());
                if (!a.announced) {
                    char size_line[32];
                    const int k = std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
                    open = send_all(fd, size_line, static_cast<std::size_t>(k));
                }
                open = open && send_all(fd, chunk.data(), n) && (a.announced || send_all(fd, "\r\n", 2));
                left -= n;
            }
            if (open && !a.announced) send_all(fd, "0\r\n\r\n", 5);
            ::shutdown(fd, SHUT_WR);
            // Until the client has read or dropped the body.
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(fd);
        }
    }

    std::vector<Answer> answers_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The reply is moved, never copied, from the network thread to the test:
// a copy of a big one would be in the peak it measures.
std::optional<Reply> fetch_reply(Client& client, const std::string& url, std::chrono::seconds within = 60s) {
    struct Landing {
        std::mutex mutex;
        std::condition_variable landed;
        std::optional<Reply> reply;
    };
    auto landing = std::make_shared<Landing>();
    client.start({0, url, {}, {}}, [landing](Reply r) {
        std::lock_guard lock(landing->mutex);
        landing->reply = std::move(r);
        landing->landed.notify_all();
    });
    std::unique_lock lock(landing->mutex);
    landing->landed.wait_for(lock, within, [&] { return landing->reply.has_value(); });
    return std::move(landing->reply);
}

// A big reply is held once: its body grows into the announced length with
// the parser's padding and becomes the text without a copy.
TEST(HttpClientLimits, ABigReplyIsHeldOnce) {
    if (!test::counts_allocations()) GTEST_SKIP() << "the sanitizer's allocator is not counted";
    constexpr std::size_t kBytes = std::size_t{200} << 20;
    BodyServer server({{kBytes, true}});
    Client client;
    test::reset_big_peak();
    const std::size_t before = test::big_bytes_live();
    std::optional<Reply> reply = fetch_reply(client, server.url());
    ASSERT_TRUE(reply.has_value()) << "no reply in time";
    ASSERT_TRUE(*reply) << reply->error();
    const std::size_t peak = test::big_bytes_peak() - before;
    ASSERT_TRUE((*reply)->text);
    EXPECT_EQ((*reply)->text->size(), kBytes);
    EXPECT_TRUE(json::Text(*(*reply)->text).in_place) << "room for the parser's padding";
    EXPECT_TRUE((*reply)->response.body.empty());
    EXPECT_LE(peak, kBytes * 13 / 10) << "peak " << (peak >> 20) << " MiB for a reply of " << (kBytes >> 20) << " MiB";
}

// A body over the limit ends as a transport error that says so, whether its
// length was announced or not; the limit itself still arrives, and the
// client goes on serving the requests after them.
TEST(HttpClientLimits, ABodyOverTheLimitIsATransportErrorAndTheNextRequestIsServed) {
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    EXPECT_EQ(body_too_large_text(kMaxReplyBody), "Reply body larger than 1 GiB: the rest was not read");
    EXPECT_EQ(body_too_large_text(kLimit), "Reply body larger than 1 MiB: the rest was not read");
    struct Case {
        const char* what;
        Answer answer;
        bool fits;
    };
    const Case cases[] = {
        {"announced over", {kLimit + 1, true}, false},
        {"chunked over", {kLimit + 1, false}, false},
        {"announced at the limit", {kLimit, true}, true},
        {"chunked at the limit", {kLimit, false}, true},
        {"small after them", {5, true}, true},
    };
    std::vector<Answer> answers;
    for (const Case& c : cases) answers.push_back(c.answer);
    BodyServer server(answers);
    ClientOptions options;
    options.max_body = kLimit;
    Client client(options);
    for (const Case& c : cases) {
        std::optional<Reply> reply = fetch_reply(client, server.url(), 20s);
        ASSERT_TRUE(reply.has_value()) << c.what << ": no reply in time";
        if (c.fits) {
            ASSERT_TRUE(*reply) << c.what << ": " << reply->error();
            ASSERT_TRUE((*reply)->text) << c.what;
            EXPECT_EQ((*reply)->text->size(), c.answer.bytes) << c.what;
            EXPECT_TRUE(json::Text(*(*reply)->text).in_place) << c.what;
        } else {
            ASSERT_FALSE(*reply) << c.what;
            EXPECT_EQ(reply->error(), body_too_large_text(kLimit)) << c.what;
        }
    }
}

int fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    return 1;
}

// Binds `listener` to a free loopback port and listens: the run-preset URL
// there, or empty when it cannot listen.
std::string run_preset_url_of(int listener) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/run-preset";
}

// Takes loopback down and waits up to `bound` for the request to end: as a
// transport error, whose text and time it prints for the death test to see.
template <class Receiver>
int ends_when_the_network_goes(Receiver& receiver, std::chrono::seconds bound, const char* still) {
    if (!set_loopback(false)) return fail("loopback stays up");
    const auto gone = std::chrono::steady_clock::now();
    const Reply* reply = nullptr;
    while (!(reply = receiver.poll()) && std::chrono::steady_clock::now() - gone < bound)
        std::this_thread::sleep_for(10ms);
    if (!reply) return fail(still);
    if (reply->has_value()) return fail("a reply from a vanished agent");
    std::fprintf(stderr, "ended after %lld ms: %s\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - gone)
                                            .count()),
                 reply->error().c_str());
    std::fflush(stderr);
    return 0;
}

// Runs in a process of its own, in a network namespace of its own: an agent
// that takes a request and stays silent, then its network goes away.
int vanished_peer() {
    if (!enter_network_namespace()) return fail("no network namespace");
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string url = run_preset_url_of(listener);
    if (url.empty()) return fail("no listener");

    ClientOptions options;
    options.keepalive = {1, 1, 2000};
    Client client(options);
    auto [sender, receiver] = make_slot<Reply>();
    client.start({1, url, {"Content-type: application/json"}, "{}"},
                 [s = std::move(sender)](Reply r) mutable { s.send(std::move(r)); });

    // The agent has the whole request and works on it without a word.
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 20'000) != 1) return fail("the request never came");
    const int agent = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n{}") == std::string::npos) {
        const ssize_t n = ::recv(agent, buffer, sizeof buffer, 0);
        if (n <= 0) return fail("the request broke off");
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // Its host answers the probes: the request waits on, well past the
    // time a vanished host is given (nothing to wait for but time here).
    std::this_thread::sleep_for(5s);
    if (receiver.poll()) return fail("a live agent that stays silent was cut");

    const int ended = ends_when_the_network_goes(receiver, 60s, "still waiting 60 s after the network went away");
    ::close(agent);
    ::close(listener);
    return ended;
}

// Runs in a process and a network namespace of its own: an agent that takes
// the head of a request whose body is megabytes and reads no more, then its
// network goes away. While sent data waits for an acknowledgement keepalive
// never probes, and the kernel retransmits for a quarter of an hour: only
// the user timeout ends the request.
int vanished_peer_amid_a_body() {
    if (!enter_network_namespace()) return fail("no network namespace");
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Inherited by the accepted socket: the window closes after a few KiB.
    const int small = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string url = run_preset_url_of(listener);
    if (url.empty()) return fail("no listener");

    ClientOptions options;
    options.keepalive = {1, 1, 2000};
    Client client(options);
    auto [sender, receiver] = make_slot<Reply>();
    client.start({1, url, {"Content-type: application/json"}, std::string(std::size_t{8} << 20, ' ')},
                 [s = std::move(sender)](Reply r) mutable { s.send(std::move(r)); });

    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 20'000) != 1) return fail("the request never came");
    const int agent = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::string head;
    char byte = 0;
    // Byte by byte, so that nothing of the body is read.
    while (!head.ends_with("\r\n\r\n")) {
        if (::recv(agent, &byte, 1, 0) != 1) return fail("the request broke off");
        head.push_back(byte);
    }
    const int ended = ends_when_the_network_goes(receiver, 20s, "still sending 20 s after the network went away");
    ::close(agent);
    ::close(listener);
    return ended;
}

TEST(HttpClientLimits, ARequestToAHostThatVanishedEndsAsATransportError) {
    if (!can_make_network_namespace()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
    // A fresh process: the namespace and the loopback switch stay its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(vanished_peer()), ::testing::ExitedWithCode(0), "ended after");
}

TEST(HttpClientLimits, ARequestWhoseBodyAHostThatVanishedNeverTookEndsAsATransportError) {
    if (!can_make_network_namespace()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(vanished_peer_amid_a_body()), ::testing::ExitedWithCode(0), "ended after");
}

}  // namespace
}  // namespace velk::net
