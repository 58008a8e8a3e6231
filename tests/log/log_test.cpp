/*
 * Checks which log records pass for a given filter text, and that an observer receives just those.
 * Each init call replaces the filter shared by the whole process, so the tests go through a
 * fixture that resets it.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::log {
namespace {

struct LogFilter : ::testing::Test {
    // Runs after each test, even a failed one, so no filter leaks into the next.
    ~LogFilter() override { init("", ""); }
};

TEST_F(LogFilter, WithoutAFilterOnlyErrorsPass) {
    init("", "");
    EXPECT_TRUE(enabled("velk::agent", Level::error));
    EXPECT_FALSE(enabled("velk::agent", Level::warn));
    EXPECT_FALSE(enabled("velk::tree", Level::info));
}

TEST_F(LogFilter, DirectivesByLevelAndTarget) {
    init("velk::agent=debug,warn", "");
    EXPECT_TRUE(enabled("velk::agent", Level::debug));
    EXPECT_TRUE(enabled("velk::agent::login", Level::debug));  // below the module path
    EXPECT_FALSE(enabled("velk::agentx", Level::debug));        // not a module below it
    EXPECT_TRUE(enabled("velk::tree", Level::warn));
    EXPECT_FALSE(enabled("velk::tree", Level::info));

    // The narrower target wins over the general level, here written after it and above written
    // before it; off silences even errors.
    init("info,velk::tree::actions=off", "");
    EXPECT_TRUE(enabled("velk::tree", Level::info));
    EXPECT_FALSE(enabled("velk::tree::actions", Level::error));

    init("velk::tree", "");  // a bare path enables everything below it
    EXPECT_TRUE(enabled("velk::tree::group", Level::trace));
    EXPECT_FALSE(enabled("velk::agent", Level::warn));
}

TEST_F(LogFilter, ObserverSeesOnlyWhatPasses) {
    init("warn", "never");
    std::vector<std::string> seen;
    auto previous = set_observer([&](const Record& r) { seen.push_back(std::string(r.target) + " " + std::string(r.message)); });
    info("velk::agent", "hidden {}", 1);
    warn("velk::agent", "shown {}", 2);
    // The lambda refers to the local seen, so it must be replaced before the test returns.
    set_observer(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "velk::agent shown 2");
}

}  // namespace
}  // namespace velk::log
