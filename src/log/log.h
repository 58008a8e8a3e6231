#pragma once
// Logging to standard error with a per-target filter. Targets are module
// paths ("velk::agent", "velk::tree::actions"); the filter comes from VELK_LOG
// ("info", "velk::agent=debug,warn"), colour from VELK_LOG_STYLE. Without
// VELK_LOG only errors are written. Safe to call from any thread.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace velk::log {

enum class Level { trace = 0, debug, info, warn, error, off };

struct Record {
    std::string_view target;
    Level level;
    std::string_view message;
};

// Reads VELK_LOG and VELK_LOG_STYLE. Called once, first thing in main.
void init_from_env();
// Sets the filter directives and the colour style ("always", "never", other: automatic).
void init(std::string_view filter, std::string_view style);

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

// Every record that passes the filter is also handed to the observer (tests).
// Returns the previous observer.
std::function<void(const Record&)> set_observer(std::function<void(const Record&)> observer);

std::string_view level_name(Level level);

template <class... A>
void at(Level level, std::string_view target, fmt::format_string<A...> format, A&&... args) {
    if (enabled(target, level)) write(target, level, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::error, target, format, std::forward<A>(args)...);
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::warn, target, format, std::forward<A>(args)...);
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::info, target, format, std::forward<A>(args)...);
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> format, A&&... args) {
    at(Level::debug, target, format, std::forward<A>(args)...);
}

}  // namespace velk::log
