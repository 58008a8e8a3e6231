/*
 * Serves several addresses from one thread, which answers a complete request at once or, when it
 * asks for "/hold", leaves it open without a reply. The connection map belongs to that thread
 * until the destructor has joined it. The held count is shared with the tests under the mutex, and
 * a condition variable announces each rise. Writing to an eventfd in the epoll set ends the
 * thread.
 */
#include "support/holding_server.h"

#include "support/epoll_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace velk::test {

HoldingServer::HoldingServer(const std::vector<std::string>& addresses) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    for (const std::string& address : addresses) {
        std::uint16_t port = 0;
        const int fd = listen_on(address, port);
        if (fd < 0) {
            // A constructor that throws gets no destructor call, so what is open so far is closed
            // here.
            for (const int open : listeners_) ::close(open);
            ::close(wake_);
            throw std::runtime_error("holding server: cannot listen on " + address);
        }
        listeners_.push_back(fd);
        urls_.push_back("http://" + address + ":" + std::to_string(port));
    }
    // Started last, because serve() reads the listeners without a lock.
    thread_ = std::thread([this] { serve(); });
}

HoldingServer::~HoldingServer() {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    // Joined before anything is closed, as the thread uses these descriptors until it returns.
    thread_.join();
    for (const int fd : listeners_) ::close(fd);
    for (const auto& [fd, _] : connections_) ::close(fd);
    ::close(wake_);
}

bool HoldingServer::wait_for_held(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // False when the limit passes first. The count never falls, so a held client that hangs up
    // still counts.
    return changed_.wait_for(lock, limit, [&] { return held_ >= count; });
}

std::size_t HoldingServer::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void HoldingServer::serve() {
    // Epoll, and a held connection leaves the set: what the server costs
    // per request stays the same however many it holds, so a benchmark
    // beside thousands of them times the client.
    const int epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    watch_input(epoll_fd, wake_);
    for (const int fd : listeners_) watch_input(epoll_fd, fd);
    const auto is_listener = [&](int fd) { return std::find(listeners_.begin(), listeners_.end(), fd) != listeners_.end(); };
    std::vector<epoll_event> events(256);
    char buffer[4096];
    for (;;) {
        const int ready = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), -1);
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < ready; ++i) {
            const int fd = events[static_cast<std::size_t>(i)].data.fd;
            if (fd == wake_) {
                ::close(epoll_fd);
                return;
            }
            if (is_listener(fd)) {
                accept_waiting(fd, [&](int accepted) {
                    connections_[accepted];
                    watch_input(epoll_fd, accepted);
                });
                continue;
            }
            Connection& c = connections_[fd];
            // One read per event is enough: epoll is level-triggered here and reports the socket
            // again while input is left.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                ::close(fd);
                connections_.erase(fd);
                continue;
            }
            c.request.append(buffer, static_cast<std::size_t>(n));
            // A request may arrive in pieces, so it is gathered until the blank line that ends its
            // headers.
            if (c.request.find("\r\n\r\n") == std::string::npos) continue;
            if (c.request.find(" /hold ") != std::string::npos) {
                ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
                // The connection keeps its entry in the map, so its socket stays open until the
                // destructor closes it.
                std::lock_guard lock(mutex_);
                ++held_;
                changed_.notify_all();
                continue;
            }
            static constexpr char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
            ::close(fd);
            connections_.erase(fd);
        }
    }
    ::close(epoll_fd);
}

std::vector<std::string> loopback_hosts(std::size_t count) {
    std::vector<std::string> hosts;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t a = 257 + i;
        hosts.push_back("127.0." + std::to_string(a >> 8) + "." + std::to_string(a & 255));
    }
    return hosts;
}

}  // namespace velk::test
