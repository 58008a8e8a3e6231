#pragma once
// Collects the log records that pass a filter while it lives, as
// "<level> <target> <message>" lines; restores the silent default after.
#include "log/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace velk::test {

class LogCapture {
public:
    enum class Level { Shown, Left };  // whether a line starts with the record's level

    explicit LogCapture(std::string_view filter = "debug", Level level = Level::Shown) {
        log::init(filter, "never");
        previous_ = log::set_observer([this, level](const log::Record& r) {
            std::string line = level == Level::Shown ? std::string(log::level_name(r.level)) + " " : std::string();
            line += std::string(r.target) + " " + std::string(r.message);
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        });
    }
    ~LogCapture() {
        log::set_observer(previous_);
        log::init("", "never");
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::function<void(const log::Record&)> previous_;
};

}  // namespace velk::test
