/*
 * Switches the loopback by rewriting its interface flags through a short-lived socket, and tries
 * out entry into a namespace in a forked child so that the caller stays in its own.
 */
#include "support/network_namespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace velk::test {

bool set_loopback(bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Reads the current flags first, so that only IFF_UP changes.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        if (up)
            request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        else
            request.ifr_flags = static_cast<short>(request.ifr_flags & ~IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

// A new network namespace starts with its loopback down.
bool enter_network_namespace() { return ::unshare(CLONE_NEWNET) == 0 && set_loopback(true); }

bool can_make_network_namespace() {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    // _exit skips the exit handlers and buffered output inherited from the parent.
    if (pid == 0) _exit(enter_network_namespace() ? 0 : 1);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velk::test
