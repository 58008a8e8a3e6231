#include "ui/url_opener.h"

#include "log/log.h"
#include "net/client.h"
#include "ui/frame_request.h"

#include <fmt/format.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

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

bool start_waiter_thread(std::move_only_function<void()> wait) {
    try {
        std::thread(std::move(wait)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

bool is_web_url(std::string_view url) {
    const bool web = starts_with_ignore_case(url, "http://") || starts_with_ignore_case(url, "https://");
    return web && std::ranges::none_of(url, [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u <= 0x20 || u == 0x7f;
           });
}

namespace {

constexpr const char* kOpener = "xdg-open";

// The text of an opener's end, or none for a success.
std::optional<std::string> failure_of(std::string_view url, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return fmt::format("{} {} -> exit status {}", kOpener, url, WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return fmt::format("{} {} -> ended by signal {}", kOpener, url, WTERMSIG(status));
    return std::nullopt;
}

}  // namespace

void LinkOpener::open(std::string_view url, const net::RepaintContext& repaint) {
    if (!is_web_url(url)) return;
    const std::expected<pid_t, int> started = start_program(kOpener, {std::string(url)});
    if (!started) {
        std::string text =
            fmt::format("{} {} -> could not be started: {}", kOpener, url, std::strerror(started.error()));
        log::error("velk::ui", "{}", text);
        failures_.push_back(std::move(text));
        return;
    }
    auto [sender, receiver] = net::make_slot<int>();
    Started entry{std::string(url), *started, std::move(receiver), false, std::chrono::steady_clock::now()};
    // The opener may outlive the click by a while (a browser it starts in
    // its place): it is waited for off the GUI thread.
    entry.has_reaper = start_waiter_([pid = *started, sender = std::move(sender), repaint]() mutable {
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // Reaped elsewhere (SIGCHLD ignored): nothing is known to report.
        if (reaped < 0) status = 0;
        // Into the slot before the wake-up, so the frame it causes finds it.
        sender.send(status);
        repaint.request_repaint();
    });
    started_.push_back(std::move(entry));
}

std::vector<std::string> LinkOpener::take_failures() {
    std::erase_if(started_, [&](Started& s) {
        int status = 0;
        if (s.has_reaper) {
            const int* reaped = s.status.poll();
            if (!reaped) return false;
            status = *reaped;
        } else {
            const pid_t reaped = ::waitpid(s.pid, &status, WNOHANG);
            if (reaped == 0) {
                // Nothing wakes the loop at its end: a later frame looks
                // again, soon after the click and then less often, so the
                // failure is logged and the child reaped without input.
                const std::chrono::duration<double> running_for = std::chrono::steady_clock::now() - s.at;
                request_frame_after(std::clamp(running_for.count() / 2.0, 0.05, 1.0));
                return false;
            }
            if (reaped < 0) status = 0;
        }
        if (std::optional<std::string> text = failure_of(s.url, status)) {
            log::error("velk::ui", "{}", *text);
            failures_.push_back(std::move(*text));
        }
        return true;
    });
    return std::exchange(failures_, {});
}

}  // namespace velk::ui
