/*
 * Answers the command line before a window exists. No arguments gives an empty result, which tells
 * the caller to go on and open the window; a lone known option prints to `out` and gives 0, and
 * everything else prints an error to `err` and gives 2. The streams and the version come from the
 * caller.
 */
#include "app/command_line.h"

#include "app/settings_file.h"

#include <fmt/format.h>

namespace velk::app {

namespace {

constexpr std::string_view kUsage = "Usage: velk [--version | --help]\n";

// The setting names are filled in from the constants of the settings file code, so the help
// follows when those change.
void print_help(std::FILE* out) {
    fmt::print(out,
               "{}"
               "\n"
               "velk is a desktop console for administering and monitoring kvb database\n"
               "servers, their hosts and their high-availability clusters. Without arguments\n"
               "it opens its window.\n"
               "\n"
               "Options:\n"
               "  --version  print \"velk\" and the version, and exit\n"
               "  --help     print this help, and exit\n"
               "\n"
               "Settings file: the file named by {env}, else {file} in the\n"
               "working directory (the home folder when started from the desktop menu).\n"
               "\n"
               "Environment:\n"
               "  {env}  path of the settings file\n"
               "  VELK_LOG          log filter: a level (info), a module path (velk::agent), or\n"
               "                    both (velk::agent=debug), comma-separated; without it only\n"
               "                    errors are written to standard error\n"
               "  VELK_LOG_STYLE    log colour: always, never, anything else automatic\n",
               kUsage, fmt::arg("env", kConfigEnv), fmt::arg("file", kConfigFileName));
}

}  // namespace

std::optional<int> answer_command_line(std::span<const char* const> args, std::string_view version,
                                       std::FILE* out, std::FILE* err) {
    // `args` must not include the program's name, or a plain start would count as a usage error.
    if (args.empty()) return std::nullopt;
    const std::string_view arg = args.front();
    if (args.size() == 1 && arg == "--version") {
        fmt::print(out, "velk {}\n", version);
        return 0;
    }
    if (args.size() == 1 && arg == "--help") {
        print_help(out);
        return 0;
    }
    // A known option gets here only with something after it, so args[1] exists: "--help x" blames
    // x, while "x --help" blames x as the first argument.
    const std::string_view bad = (arg == "--version" || arg == "--help") ? std::string_view(args[1]) : arg;
    fmt::print(err, "velk: unexpected argument '{}'\n{}Try 'velk --help' for more information.\n", bad, kUsage);
    return 2;
}

}  // namespace velk::app
