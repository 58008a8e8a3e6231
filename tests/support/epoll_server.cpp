/*
 * Opens non-blocking IPv4 listeners and feeds epoll loops; it keeps no state of its own, so the
 * descriptors it makes belong to the caller.
 */
#include "support/epoll_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velk::test {

int listen_on(const std::string& address, std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t len = sizeof addr;
    // The address leaves sin_port at zero, so bind picks a free port and getsockname has to come
    // after it to learn which.
    if (fd < 0 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

void watch_input(int epoll_fd, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &event);
}

void accept_waiting(int listener, const std::function<void(int)>& take) {
    // The listener must be non-blocking: the loop ends when accept4 fails, with EAGAIN once the
    // queue is empty.
    for (int accepted; (accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
        take(accepted);
}

}  // namespace velk::test
