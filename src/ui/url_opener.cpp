#include "ui/url_opener.h"

#include "log/log.h"
#include "net/client.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace velk::ui {

namespace {

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// The file execvp would run for `program`; empty when there is none.
std::string find_on_path(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + program;
        struct stat info{};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

// What the child does between vfork and execve, made before.
struct ChildPlan {
    const char* file = nullptr;
    char** argv = nullptr;
    rlim_t open_now = 0;  // the soft limit in force: no descriptor is above it
    bool set_limit = false;
    rlimit limit{};
    sigset_t mask{};  // the mask to restore
    volatile int error = 0;  // why execve failed, for the parent
};

// Until execve the child runs on the parent's memory and stack: it makes
// only system calls.
[[noreturn]] void run_child(ChildPlan& plan) {
    // A handler of the console must not run in the child once signals are unblocked.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action{};
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        if (action.sa_handler == SIG_DFL && !(action.sa_flags & SA_SIGINFO)) continue;
        struct sigaction plain{};
        plain.sa_handler = SIG_DFL;
        ::sigaction(signal, &plain, nullptr);
    }
    // Libraries open descriptors without close-on-exec (libcurl's socket
    // pair), and a browser outlives the click.
    if (::close_range(3, ~0U, 0) != 0)
        for (rlim_t fd = 3; fd < plan.open_now && fd < (rlim_t{1} << 20); ++fd) ::close(static_cast<int>(fd));
    if (plan.set_limit) ::setrlimit(RLIMIT_NOFILE, &plan.limit);
    ::sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
    ::execve(plan.file, plan.argv, environ);
    plan.error = errno;
    ::_exit(127);
}

}  // namespace

// posix_spawn closes descriptors but cannot set a limit, so the child is
// made with vfork, as posix_spawn makes its own, and does both itself.
std::expected<pid_t, int> start_program(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string file = find_on_path(program);
    if (file.empty()) return std::unexpected(ENOENT);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    ChildPlan plan;
    plan.file = file.c_str();
    plan.argv = argv.data();
    plan.set_limit = ::getrlimit(RLIMIT_NOFILE, &plan.limit) == 0;
    plan.open_now = plan.set_limit ? plan.limit.rlim_cur : RLIM_INFINITY;
    plan.limit.rlim_cur = std::min<rlim_t>(net::initial_descriptor_limit(), plan.limit.rlim_max);

    // Blocked until the child has exec'd or set its handlers to default.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &plan.mask);
    const pid_t pid = ::vfork();
    if (pid == 0) run_child(plan);
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
    if (pid < 0) return std::unexpected(fork_error);
    if (plan.error != 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return std::unexpected(static_cast<int>(plan.error));
    }
    return pid;
}

bool is_web_url(std::string_view url) {
    const bool web = starts_with_ignore_case(url, "http://") || starts_with_ignore_case(url, "https://");
    return web && std::ranges::none_of(url, [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u <= 0x20 || u == 0x7f;
           });
}

void open_in_browser(std::string_view url) {
    if (!is_web_url(url)) return;
    const std::expected<pid_t, int> started = start_program("xdg-open", {std::string(url)});
    if (!started) {
        log::error("velk::ui", "xdg-open could not be started: {}", std::strerror(started.error()));
        return;
    }
    const pid_t pid = *started;
    // The opener may outlive the click by a while; it is reaped off the GUI thread.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace velk::ui
