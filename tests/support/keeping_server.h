#pragma once
// An HTTP server on 127.0.0.1 that keeps its connections open between
// requests as real servers do, and can end them the ways real servers do:
// after an idle while, with "Connection: close" after each reply, or with a
// reset once a given request of a connection was read in full. It counts
// every request it read in full by its target, so a test sees one that was
// sent twice. One thread serves every socket through epoll; any request is
// answered "ok".
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velk::test {

struct KeepingServerOptions {
    // The request of each connection (1 the first) that is read and then
    // answered by a reset; 0 for none.
    std::size_t reset_request = 0;
    // A connection idle this long after its last reply is closed; 0 never.
    std::chrono::milliseconds idle_close{0};
    // Every reply says "Connection: close", and the connection is closed after it.
    bool close_each = false;
};

class KeepingServer {
public:
    explicit KeepingServer(KeepingServerOptions options);
    ~KeepingServer();
    KeepingServer(const KeepingServer&) = delete;
    KeepingServer& operator=(const KeepingServer&) = delete;

    std::string url(const std::string& path) const { return base_ + path; }

    // How many times a request for `target` ("/r/1") was read in full.
    std::size_t received(const std::string& target) const;
    std::size_t connections_open() const;
    // Waits (bounded) until at most `count` connections are open.
    bool wait_for_open_at_most(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void serve();

    struct Connection {
        std::string input;
        std::size_t requests = 0;
        std::chrono::steady_clock::time_point idle_since{};
        bool idle = false;
    };
    // Reads what the peer sent; false once the connection was closed.
    bool read(int fd, Connection& c);
    void close_connection(int epoll_fd, int fd, bool reset);

    KeepingServerOptions options_;
    int wake_ = -1;
    int listener_ = -1;
    std::string base_;
    std::map<int, Connection> connections_;  // server thread only
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::size_t> received_;
    std::size_t open_ = 0;
};

}  // namespace velk::test
