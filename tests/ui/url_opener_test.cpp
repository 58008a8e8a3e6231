// What a program the console starts (the browser of a link) inherits: only
// standard input, output and error, and the descriptor limit the console
// started with, while the network thread holds sockets, its epoll and
// eventfd, and libcurl its socket pair. A program that cannot run, and a
// link whose opener cannot start or fails, are reported.
#include "ui/url_opener.h"

#include "net/client.h"
#include "support/gui_harness.h"
#include "support/holding_server.h"
#include "support/path_dir.h"
#include "support/repaint_counter.h"
#include "ui/frame_request.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velk::ui {
namespace {

using namespace std::chrono_literals;

int fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    return 1;
}

// Runs in a process of its own: the limit it raises and its standard
// output stay its own.
int child_inherits_only_the_standard_descriptors() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 1024) return fail("hard limit too low to check");
    limit.rlim_cur = 512;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return fail("cannot set the soft limit");
    net::raise_descriptor_limit();

    test::HoldingServer server({"127.0.0.1"});
    net::Client client;
    client.start({0, server.url(0, "/hold"), {}, {}}, [](net::Reply) {});
    if (!server.wait_for_held(1, 10s)) return fail("the request was not held");

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return fail("no pipe");
    ::dup2(out[1], 1);
    ::close(out[1]);
    const auto started = start_program("sh", {"-c", "ls -l /proc/self/fd; grep 'Max open files' /proc/self/limits"});
    ::close(1);
    if (!started) return fail("sh could not be started");
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(*started, &status, 0);

    std::istringstream lines(seen);
    std::string descriptors;
    bool limit_seen = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Max open files")) {
            std::istringstream words(line.substr(14));
            unsigned long soft = 0;
            words >> soft;
            if (soft != 512) return fail("the child's soft limit is " + std::to_string(soft) + ":\n" + seen);
            limit_seen = true;
            continue;
        }
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const std::string target = line.substr(arrow + 4);
        const std::size_t space = line.rfind(' ', arrow - 1);
        const std::string fd = line.substr(space + 1, arrow - space - 1);
        // ls reads the listing through a descriptor of its own.
        const bool own = target.starts_with("/proc/");
        if (!own && fd != "0" && fd != "1" && fd != "2") return fail("the child inherited:\n" + seen);
        if (target.starts_with("socket:") || target.starts_with("anon_inode:"))
            return fail("the child inherited:\n" + seen);
        if (!own) descriptors += (descriptors.empty() ? "" : " ") + fd;
    }
    if (!limit_seen) return fail("no limits listed:\n" + seen);
    std::fprintf(stderr, "the child had descriptors %s and a soft limit of 512\n", descriptors.c_str());
    std::fflush(stderr);
    return 0;
}

TEST(StartProgram, AChildGetsOnlyTheStandardDescriptorsAndTheLimitTheConsoleStartedWith) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(child_inherits_only_the_standard_descriptors()), ::testing::ExitedWithCode(0),
                "the child had descriptors 0 1 2 and a soft limit of 512");
}

// Whether the lookup on PATH finds nothing or the file it finds fails in
// the child's exec, no process id comes back, only the reason.
TEST(StartProgram, AProgramThatCannotRunIsAnError) {
    const test::PathDir path;
    const std::string no_interpreter = path.file("velk-no-interpreter");
    const std::string not_executable = path.write("velk-interpreter", "#!/bin/sh\n", 0644);
    path.write("velk-not-a-program", "neither a program nor a script\n");
    path.write("velk-script-of-nothing", "#!" + no_interpreter + "\n");
    path.write("velk-script-of-a-plain-file", "#!" + not_executable + "\n");
    struct Case {
        const char* program;
        int error;
    };
    for (const Case& c : {Case{"velk-no-such-program", ENOENT}, Case{"velk-not-a-program", ENOEXEC},
                          Case{"velk-script-of-nothing", ENOENT}, Case{"velk-script-of-a-plain-file", EACCES}}) {
        const auto started = start_program(c.program, {});
        if (started) {
            ::waitpid(*started, nullptr, 0);
            ADD_FAILURE() << c.program << " was started as process " << *started;
            continue;
        }
        EXPECT_EQ(started.error(), c.error) << c.program << ": " << std::strerror(started.error());
    }
}

// The failures of the openers started, once every one has been seen to end
// (for at most ten seconds).
std::vector<std::string> failures_once_ended(LinkOpener& links) {
    std::vector<std::string> all;
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        for (std::string& text : links.take_failures()) all.push_back(std::move(text));
        if (links.running() == 0 || std::chrono::steady_clock::now() >= until) return all;
        std::this_thread::sleep_for(1ms);
    }
}

// The exit status of an opener comes after the click: its end asks for a
// frame, and the frame takes the failure. Text of the peer's in the address
// goes to the opener as one argument and into the failure as it is.
TEST(LinkOpener, AnOpenerThatCannotStartOrFailsIsReportedOnce) {
    const std::string url = "https://h:8008/patroni?a=%s&b={}";
    struct Case {
        const char* what;
        const char* opener;  // the script of xdg-open; none on PATH when null
        const char* failure;
    };
    const Case cases[] = {
        {"no opener", nullptr,
         "xdg-open https://h:8008/patroni?a=%s&b={} -> could not be started: No such file or directory"},
        {"an opener that fails", "#!/bin/sh\nexit 3\n", "xdg-open https://h:8008/patroni?a=%s&b={} -> exit status 3"},
        {"an opener that is killed", "#!/bin/sh\nkill -9 $$\n",
         "xdg-open https://h:8008/patroni?a=%s&b={} -> ended by signal 9"},
        {"an opener that opens it", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.args\"\n", nullptr},
    };
    for (const Case& c : cases) {
        const test::PathDir path(c.opener ? test::PathDir::Place::First : test::PathDir::Place::Alone);
        if (c.opener) path.write("xdg-open", c.opener);
        const test::RepaintCounter repaints;
        LinkOpener links;
        links.open("file:///etc/passwd", repaints.context());
        links.open("https://h/a b", repaints.context());
        EXPECT_EQ(links.running(), 0u) << c.what << ": only web addresses are opened";
        EXPECT_TRUE(links.take_failures().empty()) << c.what;

        links.open(url, repaints.context());
        const std::vector<std::string> failures = failures_once_ended(links);
        ASSERT_EQ(links.running(), 0u) << c.what << ": the opener was not seen to end";
        EXPECT_EQ(failures, c.failure ? std::vector<std::string>{c.failure} : std::vector<std::string>{}) << c.what;
        EXPECT_TRUE(links.take_failures().empty()) << c.what << ": reported twice";
        if (c.opener) {
            EXPECT_GE(repaints.load(), 1) << c.what << ": its end asked for no frame";
        }
        if (!c.failure) {
            std::ifstream args(path.file("xdg-open.args"));
            const std::string seen{std::istreambuf_iterator<char>(args), {}};
            EXPECT_EQ(seen, "1|" + url) << c.what;
        }
    }
}

// A process at its limit of threads starts the opener but no thread to wait
// for it. Then the frames look for its end, and while it runs each asks for
// a later one, as a spinner does: an opener that fails after a while is
// reaped and reported with no input at all, only the frames asked for.
TEST(LinkOpener, WithoutAWaitingThreadTheFramesAskedForFindTheEnd) {
    const test::PathDir path;
    path.write("xdg-open", "#!/bin/sh\nsleep 0.1\nexit 3\n");
    const test::RepaintCounter repaints;
    LinkOpener links([](std::move_only_function<void()>) { return false; });
    test::GuiHarness gui;
    FrameRequest request;
    install_frame_request(&request);

    links.open("https://h/patroni", repaints.context());
    std::vector<std::string> failures;
    const auto until = std::chrono::steady_clock::now() + 10s;
    int frames = 0;
    while (links.running() > 0 && std::chrono::steady_clock::now() < until) {
        request = {};
        gui.frame([&] {
            for (std::string& text : links.take_failures()) failures.push_back(std::move(text));
        });
        ++frames;
        if (links.running() == 0) break;
        ASSERT_TRUE(request.due_in) << "a frame while the opener runs asked for no later one";
        EXPECT_FALSE(request.wanted) << "nothing to draw at once";
        // The loop sleeps until the frame asked for is due.
        std::this_thread::sleep_for(std::chrono::duration<double>(*request.due_in));
    }
    install_frame_request(nullptr);
    ASSERT_EQ(links.running(), 0u) << "the opener was not seen to end";
    EXPECT_EQ(failures, std::vector<std::string>{"xdg-open https://h/patroni -> exit status 3"});
    EXPECT_FALSE(request.due_in) << "a frame once it has ended still asks for another";
    EXPECT_EQ(repaints.load(), 0) << "no thread, no repaint: only the frames found it";
    EXPECT_LT(frames, 40) << "looked more often than the end needs";
}

}  // namespace
}  // namespace velk::ui
