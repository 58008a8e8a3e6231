#pragma once
// An HTTP server on loopback addresses that keeps every request for "/hold"
// without a word until it stops, and answers any other at once with "ok",
// closing its connection. One thread serves every socket through epoll (not
// select: a test may hold more than FD_SETSIZE of them open). For the tests
// and benchmarks of requests that hang beside others.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

class HoldingServer {
public:
    // One listener per address ("127.0.1.7"), each on a free port; throws a
    // std::runtime_error naming an address that cannot be bound.
    explicit HoldingServer(const std::vector<std::string>& addresses);
    ~HoldingServer();
    HoldingServer(const HoldingServer&) = delete;
    HoldingServer& operator=(const HoldingServer&) = delete;

    // "http://<address>:<port><path>" of the listener at that index.
    std::string url(std::size_t listener, const std::string& path) const { return urls_.at(listener) + path; }

    // Waits (bounded) until at least `count` requests are held.
    bool wait_for_held(std::size_t count, std::chrono::milliseconds limit) const;
    std::size_t held() const;

private:
    void serve();

    struct Connection {
        std::string request;  // until its head is whole
    };
    int wake_ = -1;
    std::vector<int> listeners_;
    std::vector<std::string> urls_;
    std::map<int, Connection> connections_;  // server thread only
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::size_t held_ = 0;
};

// 127.0.1.1, 127.0.1.2, ...: `count` loopback addresses of their own, one per host.
std::vector<std::string> loopback_hosts(std::size_t count);

}  // namespace velk::test
