#pragma once
// The steps the epoll stand-in servers share: a listener on a loopback
// address, the epoll set, and taking every waiting connection.
#include <cstdint>
#include <functional>
#include <string>

namespace velk::test {

// A non-blocking, close-on-exec IPv4 listener on `address` at a free port,
// with the backlog the system lets a listener queue (a burst of thousands of
// connects loses none); -1 when it cannot be made. `port` gets its port.
int listen_on(const std::string& address, std::uint16_t& port);

// Adds `fd` to the epoll set `epoll_fd`, watched for input.
void watch_input(int epoll_fd, int fd);

// Accepts every connection waiting on `listener`, non-blocking and
// close-on-exec, and hands each to `take`. A full descriptor table leaves
// the rest in the backlog.
void accept_waiting(int listener, const std::function<void(int)>& take);

}  // namespace velk::test
