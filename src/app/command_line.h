#pragma once
// The console's arguments. Without any it opens its window; --version and
// --help answer on standard output, and anything else is a usage error. The
// answer comes before the window system is touched, so it works without a
// display.
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace velk::app {

// The exit status when the arguments are answered without a window (0, or 2
// after the error and the usage on `err`); nothing when the window opens.
std::optional<int> answer_command_line(std::span<const char* const> args, std::string_view version,
                                       std::FILE* out, std::FILE* err);

}  // namespace velk::app
