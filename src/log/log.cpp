/*
 * Decides which records pass a per-target filter and sends them to standard error and to an
 * optional observer. A filter text is parsed into directives, which enabled searches for the level
 * that applies to a target. The filter is applied in enabled alone: write outputs whatever it is
 * given, so callers ask first, as the at template does. Directives, logger and observer share one
 * mutex-guarded state, and init replaces the first two together.
 */
#include "log/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace velk::log {
namespace {

// One filter entry: its target and the paths below it pass from this level upwards.
struct Directive {
    std::string target;  // empty: the default level
    Level level;
};

// Set once at start-up (and by tests); read under the mutex by every record.
struct State {
    std::mutex mutex;
    std::vector<Directive> directives{{"", Level::error}};
    // Null until init has run; until then write reaches only the observer.
    std::shared_ptr<spdlog::logger> logger;
    std::function<void(const Record&)> observer;
};

// Built on first use, which C++ makes thread-safe, so logging works even during static
// initialisation.
State& state() {
    static State s;
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Matches a level name in either case; on false, out is left untouched.
bool parse_level(std::string_view text, Level& out) {
    static constexpr std::pair<std::string_view, Level> names[] = {
        {"trace", Level::trace}, {"debug", Level::debug}, {"info", Level::info}, {"warn", Level::warn},
        {"warning", Level::warn}, {"error", Level::error}, {"off", Level::off}};
    for (auto [name, level] : names) {
        if (text.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((text[i] | 0x20) != name[i]) same = false;
        if (same) {
            out = level;
            return true;
        }
    }
    return false;
}

// Entry 0 is the default level and is always present, which enabled relies on.
// "velk::agent=debug,warn" gives warn at entry 0 and debug for velk::agent. Of several bare levels
// the last one wins, and an item whose level is unknown after the '=' is dropped.
std::vector<Directive> parse_filter(std::string_view filter) {
    std::vector<Directive> out{{"", Level::error}};
    bool default_set = false;
    while (!filter.empty()) {
        auto comma = filter.find(',');
        auto item = trim(filter.substr(0, comma));
        filter = comma == std::string_view::npos ? std::string_view{} : filter.substr(comma + 1);
        if (item.empty()) continue;
        Level level;
        auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            if (parse_level(item, level)) {
                out[0].level = level;
                default_set = true;
            } else {
                // A bare module path enables everything below it.
                out.push_back({std::string(item), Level::trace});
            }
        } else if (parse_level(trim(item.substr(eq + 1)), level)) {
            out.push_back({std::string(trim(item.substr(0, eq))), level});
        }
    }
    (void)default_set;
    return out;
}

// Matches whole path segments: "velk::tree" covers "velk::tree::actions" but not "velk::treetop".
bool target_matches(std::string_view target, std::string_view prefix) {
    if (target.substr(0, prefix.size()) != prefix) return false;
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::trace: return spdlog::level::trace;
        case Level::debug: return spdlog::level::debug;
        case Level::info: return spdlog::level::info;
        case Level::warn: return spdlog::level::warn;
        case Level::error: return spdlog::level::err;
        case Level::off: return spdlog::level::off;
    }
    return spdlog::level::err;
}

}  // namespace

void init(std::string_view filter, std::string_view style) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.directives = parse_filter(filter);
    spdlog::color_mode mode = spdlog::color_mode::automatic;
    if (style == "always") mode = spdlog::color_mode::always;
    if (style == "never") mode = spdlog::color_mode::never;
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    s.logger = std::make_shared<spdlog::logger>("velk", sink);
    // The logger lets everything through, since the filtering was done in enabled; spdlog's
    // default of info would swallow debug and trace records.
    s.logger->set_level(spdlog::level::trace);
    // The opening bracket is closed by write after the target, so a line reads [time level target]
    // message.
    s.logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %v", spdlog::pattern_time_type::utc);
}

void init_from_env() {
    const char* filter = std::getenv("VELK_LOG");
    const char* style = std::getenv("VELK_LOG_STYLE");
    init(filter ? filter : "", style ? style : "");
}

// Off serves only as a threshold, above every real level, so a record can't be logged at it.
bool enabled(std::string_view target, Level level) {
    if (level == Level::off) return false;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The longest matching target prefix decides; the default level otherwise.
    Level threshold = s.directives[0].level;
    std::size_t best = 0;
    for (std::size_t i = 1; i < s.directives.size(); ++i) {
        const auto& d = s.directives[i];
        // With >=, a later directive for the same target overrides an earlier one.
        if (target_matches(target, d.target) && d.target.size() >= best) {
            best = d.target.size();
            threshold = d.level;
        }
    }
    return level >= threshold;
}

void write(std::string_view target, Level level, std::string_view message) {
    auto& s = state();
    std::function<void(const Record&)> observer;
    std::shared_ptr<spdlog::logger> logger;
    {
        // Both are copied so that they are called without the lock: an observer that logs or calls
        // set_observer would otherwise deadlock. The copies also keep them alive if another thread
        // replaces them meanwhile.
        std::lock_guard lock(s.mutex);
        observer = s.observer;
        logger = s.logger;
    }
    if (logger) logger->log(to_spdlog(level), "{}] {}", target, message);
    if (observer) observer(Record{target, level, message});
}

std::function<void(const Record&)> set_observer(std::function<void(const Record&)> observer) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // After the swap the parameter holds the previous observer, which is returned.
    std::swap(s.observer, observer);
    return observer;
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::trace: return "TRACE";
        case Level::debug: return "DEBUG";
        case Level::info: return "INFO";
        case Level::warn: return "WARN";
        case Level::error: return "ERROR";
        case Level::off: return "OFF";
    }
    return "";
}

}  // namespace velk::log
