/*
 * Runs a background thread whose epoll loop accepts connections, gathers bytes per connection,
 * cuts whole requests off the front and replies to them in order of arrival. The connection map
 * belongs to that thread until it is joined. The request counts and the number of open connections
 * are shared with the callers' threads under the mutex, and the condition variable wakes a waiter
 * when they change. Shutdown goes through an eventfd that the same loop watches.
 */
#include "support/keeping_server.h"

#include "support/epoll_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace velk::test {

namespace {

using Clock = std::chrono::steady_clock;

// The length of the first whole request in `input` (head and body), or 0
// while it is not whole yet; `target` gets its target.
std::size_t whole_request(const std::string& input, std::string& target) {
    const std::size_t head_end = input.find("\r\n\r\n");
    if (head_end == std::string::npos) return 0;
    std::string head = input.substr(0, head_end);
    const std::size_t first = head.find(' ');
    const std::size_t second = head.find(' ', first + 1);
    // For "POST /r/1 HTTP/1.1" the blanks are at 4 and 9, so the target is the 4 characters from
    // index 5. It is taken before the head is lower-cased, which keeps its case.
    target = first == std::string::npos ? std::string() : head.substr(first + 1, second - first - 1);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t body = 0;
    if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the searched text, its leading line break included. If no number
        // follows, body stays 0.
        std::size_t from = at + 17;
        while (from < head.size() && head[from] == ' ') ++from;
        std::from_chars(head.data() + from, head.data() + head.size(), body);
    }
    const std::size_t total = head_end + 4 + body;
    return input.size() >= total ? total : 0;
}

}  // namespace

KeepingServer::KeepingServer(KeepingServerOptions options) : options_(options) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::uint16_t port = 0;
    listener_ = listen_on("127.0.0.1", port);
    if (listener_ < 0) {
        ::close(wake_);
        throw std::runtime_error("keeping server: cannot listen on 127.0.0.1");
    }
    base_ = "http://127.0.0.1:" + std::to_string(port);
    // Started last, because serve() reads the descriptors without a lock.
    thread_ = std::thread([this] { serve(); });
}

KeepingServer::~KeepingServer() {
    // Makes the eventfd readable, which ends even an epoll_wait without a timeout.
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    // After the join no other thread uses the connections or descriptors, so they can be closed
    // without the lock.
    thread_.join();
    ::close(listener_);
    for (const auto& [fd, _] : connections_) ::close(fd);
    ::close(wake_);
}

std::size_t KeepingServer::received(const std::string& target) const {
    std::lock_guard lock(mutex_);
    const auto it = received_.find(target);
    return it == received_.end() ? 0 : it->second;
}

std::size_t KeepingServer::connections_open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool KeepingServer::wait_for_open_at_most(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so a count that is already low enough returns
    // at once; false means the limit passed first.
    return changed_.wait_for(lock, limit, [&] { return open_ <= count; });
}

void KeepingServer::close_connection(int epoll_fd, int fd, bool reset) {
    if (reset) {
        // Closing with a zero linger sends a reset instead of the orderly end.
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    // Destroys the Connection, so a caller's reference to it is dead from here on.
    connections_.erase(fd);
    std::lock_guard lock(mutex_);
    --open_;
    changed_.notify_all();
}

// Drains the socket until it would block. An orderly end (0) and errors other than EAGAIN and
// EINTR give false, while the bytes read before them stay in the input.
bool KeepingServer::read(int fd, Connection& c) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.input.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

void KeepingServer::serve() {
    const int epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    watch_input(epoll_fd, wake_);
    watch_input(epoll_fd, listener_);
    std::vector<epoll_event> events(256);
    for (;;) {
        // -1 waits without a timeout; it stays so unless some idle connection has a deadline.
        int wait_ms = -1;
        if (options_.idle_close.count() > 0) {
            const auto now = Clock::now();
            for (const auto& [fd, c] : connections_) {
                // A connection that has had no reply yet is not idle, so it does not expire.
                if (!c.idle) continue;
                // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give 0 and spin
                // until the deadline.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.idle_since + options_.idle_close - now);
                // A deadline already past gives 0, since a negative timeout would block.
                const int ms = static_cast<int>(std::max<long long>(left.count(), 0));
                wait_ms = wait_ms < 0 ? ms : std::min(wait_ms, ms);
            }
        }
        const int ready = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), wait_ms);
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < ready; ++i) {
            const int fd = events[static_cast<std::size_t>(i)].data.fd;
            if (fd == wake_) {
                ::close(epoll_fd);
                return;
            }
            if (fd == listener_) {
                accept_waiting(fd, [&](int accepted) {
                    connections_[accepted];
                    watch_input(epoll_fd, accepted);
                    std::lock_guard lock(mutex_);
                    ++open_;
                });
                continue;
            }
            const auto it = connections_.find(fd);
            if (it == connections_.end()) continue;
            Connection& c = it->second;
            const bool open = read(fd, c);
            bool closed = false;
            std::string target;
            // One read may bring several requests; each is handled in turn, and an incomplete rest
            // waits for more input.
            while (!closed) {
                const std::size_t length = whole_request(c.input, target);
                if (length == 0) break;
                c.input.erase(0, length);
                c.idle = false;
                {
                    std::lock_guard lock(mutex_);
                    // Counted before the reply or reset goes out, so a client that has seen either
                    // finds its request in the count.
                    ++received_[target];
                    changed_.notify_all();
                }
                // Counts from 1, so with 2 the first request is answered and the second reset, and
                // 0 matches none.
                if (++c.requests == options_.reset_request) {
                    close_connection(epoll_fd, fd, true);
                    closed = true;
                    break;
                }
                static constexpr char kKept[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                static constexpr char kClosing[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                if (options_.close_each) {
                    (void)!::send(fd, kClosing, sizeof kClosing - 1, MSG_NOSIGNAL);
                    close_connection(epoll_fd, fd, false);
                    closed = true;
                    break;
                }
                (void)!::send(fd, kKept, sizeof kKept - 1, MSG_NOSIGNAL);
                c.idle = true;
                c.idle_since = Clock::now();
            }
            // Requests that came along with the peer's end are handled first. Testing closed keeps
            // the descriptor from being closed, and the open count lowered, twice.
            if (!closed && !open) close_connection(epoll_fd, fd, false);
        }
        if (options_.idle_close.count() > 0) {
            const auto now = Clock::now();
            // Collected first, because closing erases from the map being walked.
            std::vector<int> expired;
            for (const auto& [fd, c] : connections_)
                if (c.idle && now - c.idle_since >= options_.idle_close) expired.push_back(fd);
            for (const int fd : expired) close_connection(epoll_fd, fd, false);
        }
    }
    ::close(epoll_fd);
}

}  // namespace velk::test
