#include "ui/url_opener.h"

#include "log/log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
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

}  // namespace

bool is_web_url(std::string_view url) {
    const bool web = starts_with_ignore_case(url, "http://") || starts_with_ignore_case(url, "https://");
    return web && std::ranges::none_of(url, [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u <= 0x20 || u == 0x7f;
           });
}

void open_in_browser(std::string_view url) {
    if (!is_web_url(url)) return;
    std::string program = "xdg-open";
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
        log::error("velk::ui", "xdg-open could not be started: error {}", rc);
        return;
    }
    // The opener may outlive the click by a while; it is reaped off the GUI thread.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace velk::ui
