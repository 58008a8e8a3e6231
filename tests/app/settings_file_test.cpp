/*
 * Checks how a TOML settings file is turned into the Agent's connection fields and chat settings,
 * and how the lookup at start chooses between two places for it. Most tests write a small file
 * into a temporary directory, load it and compare the Agent's fields with the expected ones; an
 * empty optional means success. The agent table is lenient and is applied first, the chatbot table
 * is strict and comes second, so a load can fail and still have changed the connection. The lookup
 * tests compare captured log lines as well, since the log shows which places were tried and in
 * what order.
 */
#include "app/settings_file.h"

#include "support/log_capture.h"
#include "support/test_agent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the six X's in place, so it needs a mutable buffer and not a literal.
        std::string templ = (fs::temp_directory_path() / "velk_settings_XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        // With an error code remove_all reports failure without throwing; an exception leaving a
        // destructor would end the test binary.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path write(const std::string& name, std::string_view content) const {
        const fs::path file = path / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to a loader.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
};

// One Agent lives as long as one test, so a test that loops over cases has to reset it itself.
struct SettingsFile : ::testing::Test {
    TempDir dir;
    agent::Agent agent;

    // Each call overwrites the same s.toml, as opening the stream truncates it.
    std::optional<LoadError> load(std::string_view toml) { return load_config_file(agent, dir.write("s.toml", toml)); }
};

// In the agent table a wrong type or a number out of range is no error: that field alone becomes 0
// or an empty string and its neighbours keep their values.
TEST_F(SettingsFile, AgentValuesThatCannotBeReadTakeTheTypeDefault) {
    struct Case {
        std::string_view toml;
        ConnectionConfig expected;
    };
    // Ports must fit 16 bits: 70000 and -1 both become 0, while 65535 is kept. The float 80.0 is
    // not taken as an integer, so it gives 0 too.
    const Case cases[] = {
        {"[agent]\nhost = \"h\"\nport = 8080\nkvb_port = 5433\nmetrics_db = \"m\"\nuser = \"u\"\npassword = \"p\"\n",
         {"h", 8080, 5433, "m", "u", "p"}},
        // Missing keys replace the built-in 5432 and "metrics" as well.
        {"[agent]\nhost = \"h\"\n", {"h", 0, 0, "", "", ""}},
        {"[agent]\nport = \"8080\"\n", {"", 0, 0, "", "", ""}},
        {"[agent]\nport = 70000\nkvb_port = -1\n", {"", 0, 0, "", "", ""}},
        {"[agent]\nport = 80.0\nkvb_port = 65535\n", {"", 0, 65535, "", "", ""}},
        {"[agent]\nhost = 5\nuser = true\npassword = [1]\nmetrics_db = {a = 1}\n", {"", 0, 0, "", "", ""}},
        {"[agent]\nunknown = 1\nuser = \"u\"\n", {"", 0, 0, "", "u", ""}},
        // The array form, by position; missing trailing elements take defaults.
        {"agent = [\"h\", 1, 2, \"m\", \"u\", \"p\"]\n", {"h", 1, 2, "m", "u", "p"}},
        {"agent = [\"h\", \"x\"]\n", {"h", 0, 0, "", "", ""}},
    };
    for (const Case& c : cases) {
        // A fresh Agent brings back the built-in values, so a field left untouched by the load
        // cannot pass with the previous case's value.
        agent = agent::Agent{};
        EXPECT_EQ(load(c.toml), std::nullopt) << c.toml;
        // The braces fill the struct by position, in the order of the expected values; two swapped
        // ports would still compile.
        const ConnectionConfig got{agent.host, agent.port, agent.kvb_port, agent.metrics_db, agent.user, agent.password};
        EXPECT_EQ(got, c.expected) << c.toml;
    }
}

// Missing chatbot keys take 1000 tokens and temperature 1.2, but a written 0 for max_tokens stays
// 0. An integer temperature is accepted, and an unknown key is skipped.
TEST_F(SettingsFile, ChatbotValuesAreCheckedAndDefaulted) {
    struct Case {
        std::string_view toml;
        std::string url, key, model, prompt;
        std::uint64_t max_tokens;
        float temperature;
    };
    // The array form has its own order: temperature is fourth and max_tokens fifth, so 0.25 and 7
    // stand before the prompt, unlike in the fields of Case.
    const Case cases[] = {
        {"[chatbot]\nurl = \"u\"\n", "u", "", "", "", 1000, 1.2f},
        {"[chatbot]\ntemperature = 1\nmax_tokens = 0\nprompt = \"p\"\nother = 3\n", "", "", "", "p", 0, 1.0f},
        {"[chatbot]\ntemperature = 0.5\nmax_tokens = 20\n", "", "", "", "", 20, 0.5f},
        {"chatbot = [\"u\", \"k\", \"m\", 0.25, 7, \"p\"]\n", "u", "k", "m", "p", 7, 0.25f},
    };
    for (const Case& c : cases) {
        agent = agent::Agent{};
        EXPECT_EQ(load(c.toml), std::nullopt) << c.toml;
        const agent::BotSettings& s = agent.chat.settings;
        EXPECT_EQ(s.url, c.url) << c.toml;
        EXPECT_EQ(s.key, c.key) << c.toml;
        EXPECT_EQ(s.model, c.model) << c.toml;
        EXPECT_EQ(s.prompt, c.prompt) << c.toml;
        EXPECT_EQ(s.max_tokens, c.max_tokens) << c.toml;
        EXPECT_FLOAT_EQ(s.temperature, c.temperature) << c.toml;
    }
}

// Unlike the agent table, the chatbot table rejects a value of the wrong type. The error comes
// back after the host was set, while the old chat settings stay as a whole.
TEST_F(SettingsFile, ChatbotErrorsFailAfterTheAgentTableWasApplied) {
    struct Case {
        std::string_view chatbot;
        std::string_view error;
    };
    const Case cases[] = {
        {"max_tokens = -1", "invalid value: integer `-1`, expected u64 for key `chatbot.max_tokens` at line 4"},
        {"max_tokens = 1.5", "invalid type: floating point `1.5`, expected u64 for key `chatbot.max_tokens`"},
        {"url = 5", "invalid type: integer `5`, expected a string for key `chatbot.url`"},
        {"temperature = \"warm\"", "invalid type: string \"warm\", expected f32 for key `chatbot.temperature`"},
    };
    for (const Case& c : cases) {
        agent = agent::Agent{};
        // A value that differs from the default empty string, so that a reset to defaults would
        // show as well as an overwrite.
        agent.chat.settings.url = "kept";
        const std::string toml = "[agent]\nhost = \"h\"\n[chatbot]\n" + std::string(c.chatbot) + "\n";
        auto error = load(toml);
        ASSERT_TRUE(error.has_value()) << c.chatbot;
        EXPECT_THAT(error->text, StartsWith(std::string(c.error)));
        EXPECT_EQ(agent.host, "h");
        EXPECT_EQ(agent.chat.settings.url, "kept");
    }
    // The array form takes six elements; a seventh is an error and is not dropped silently.
    auto error = load("chatbot = [\"u\", \"k\", \"m\", 1, 2, \"p\", \"extra\"]\n");
    ASSERT_TRUE(error.has_value());
    EXPECT_THAT(error->text, StartsWith("invalid length 7, expected fewer elements in array"));
}

// Broken syntax, bad encoding and an agent entry of the wrong shape stop the load before anything
// is applied. The last two cases carry a valid chatbot table, whose url must not arrive either.
TEST_F(SettingsFile, FailuresBeforeTheChatbotTableLeaveTheAgentUnchanged) {
    struct Case {
        std::string name;
        std::string_view content;
        std::string_view error;
    };
    // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the file is not
    // valid text.
    const Case cases[] = {
        {"bad.toml", "[agent\nhost = \"h\"\n", "at line 1"},
        {"latin1.toml", "[agent]\nhost = \"\xE9\"\n", "stream did not contain valid UTF-8"},
        {"string.toml", "agent = \"h\"\n[chatbot]\nurl = \"u\"\n",
         "invalid type: string \"h\", expected struct ConnectionConfig"},
        {"long.toml", "agent = [\"h\", 1, 2, \"m\", \"u\", \"p\", 7]\n[chatbot]\nurl = \"u\"\n",
         "invalid length 7, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        agent = agent::Agent{};
        auto error = load_config_file(agent, dir.write(c.name, c.content));
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_THAT(error->text, HasSubstr(std::string(c.error))) << c.name;
        EXPECT_EQ(agent.host, "");
        // 5432 tells an untouched Agent from one that was given an agent table without this key,
        // which would leave 0.
        EXPECT_EQ(agent.kvb_port, 5432);
        EXPECT_EQ(agent.chat.settings.url, "");
    }
}

// Paths that are no settings file fail with the file system's kind of
// message, without blocking on a FIFO nobody writes or reading a device
// that never ends, and leave the Agent as it was.
TEST_F(SettingsFile, PathsThatAreNoSettingsFileFailWithoutReadingThem) {
    const fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A valid TOML comment just over the bound: without the bound it loads.
    const fs::path big = dir.write("big.toml", "[agent]\nhost = \"h\"\n#" + std::string(1 << 20, 'x') + "\n");
    // The bound is 1048576 bytes: the hash sign, 1048574 x's and the newline make exactly that,
    // while the file above is 21 bytes longer.
    const fs::path at_bound = dir.write("at_bound.toml", "#" + std::string((1 << 20) - 2, 'x') + "\n");
    struct Case {
        fs::path path;
        std::string_view error;
    };
    const Case cases[] = {
        {dir.path / "absent.toml", "No such file or directory"},
        {dir.path, "Is a directory"},
        {"/dev/zero", "Not a regular file"},
        {fifo, "Not a regular file"},
        {big, "File too large"},
    };
    for (const Case& c : cases) {
        agent = agent::Agent{};
        std::optional<LoadError> error;
        // Starts out holding a value, so the check for an error below also proves that the second
        // load ran and assigned it.
        std::expected<agent::BotSettings, LoadError> chat;
        // A reader that waits on the FIFO for a writer would hold the whole
        // test binary until ctest gives up: the loads get a deadline, after
        // which the test plays the writer to let them go and fails.
        std::promise<void> done;
        std::future<void> loaded = done.get_future();
        // The thread uses this iteration's locals by reference, which holds because it is joined
        // before they go out of scope.
        std::thread loader([&] {
            error = load_config_file(agent, c.path);
            // The chat window's "Load TOML" reads through the same reader.
            chat = load_chatbot_file(c.path);
            // Set after both loads, so the wait below covers the two together.
            done.set_value();
        });
        // A loop and not a single check, as each of the two loads may block on the FIFO and need
        // its own release.
        while (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the load still waits after 5 s";
            // Opening the write end lets a reader blocked in open go on, and closing it gives that
            // reader end of file. With O_NONBLOCK the open fails at once when no reader waits,
            // instead of hanging this thread too.
            const int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        // Must come before the ASSERTs: they return from the test, and destroying a thread that is
        // still joinable terminates the process.
        loader.join();
        ASSERT_TRUE(error.has_value()) << c.path;
        EXPECT_EQ(error->text, c.error) << c.path;
        // The oversized file does contain a host, so an empty one here shows that none of it was
        // applied.
        EXPECT_EQ(agent.host, "") << c.path;
        EXPECT_EQ(agent.kvb_port, 5432) << c.path;
        ASSERT_FALSE(chat.has_value()) << c.path;
        EXPECT_EQ(chat.error().text, c.error) << c.path;
    }
    EXPECT_EQ(load_config_file(agent, at_bound), std::nullopt) << "a file of exactly the bound still loads";
}

// Without an agent table the built-in 5432 and "metrics" survive, whereas an agent table that
// lacks these keys replaces them. The host under another table is not picked up.
TEST_F(SettingsFile, AFileWithoutEitherTableChangesNothing) {
    for (std::string_view toml : {"", "# nothing\n", "title = \"x\"\n[other]\nhost = \"h\"\n"}) {
        EXPECT_EQ(load(toml), std::nullopt);
        EXPECT_EQ(agent.host, "");
        EXPECT_EQ(agent.kvb_port, 5432);
        EXPECT_EQ(agent.metrics_db, "metrics");
        EXPECT_EQ(agent.chat.settings.max_tokens, 1000u);
    }
}

// Login only once the GUI has stored its repaint context, and only for [agent].
TEST_F(SettingsFile, AnAgentTableStartsTheLoginOnceTheGuiRuns) {
    test::TestAgent server;
    const std::string agent_table = "[agent]\nhost = \"127.0.0.1\"\nport = " + std::to_string(server.port()) + "\n";

    EXPECT_EQ(load(agent_table), std::nullopt);
    EXPECT_FALSE(agent.login_request.has_value()) << "no GUI yet: nothing is sent";

    // A callback that does nothing is enough, as the load only needs a context to be stored.
    agent.repaint_ctx = net::RepaintContext([] {});
    EXPECT_EQ(load("[chatbot]\nurl = \"u\"\n"), std::nullopt);
    EXPECT_FALSE(agent.login_request.has_value());

    EXPECT_EQ(load(agent_table), std::nullopt);
    ASSERT_TRUE(agent.login_request.has_value());
    // One login sends two requests, whose order of arrival is not fixed; hence the comparison
    // without order.
    EXPECT_TRUE(server.wait_for_requests(2));
    std::vector<std::string> presets;
    for (const auto& r : server.requests()) presets.push_back(r.preset);
    EXPECT_THAT(presets, ::testing::UnorderedElementsAre("velk-agent-status", "velk-login"));

    // An empty host still logs in (and fails in the transport).
    EXPECT_EQ(load("[agent]\nuser = \"u\"\n"), std::nullopt);
    ASSERT_TRUE(agent.login_request.has_value());
    // The missing key has replaced the server's address from the load before.
    EXPECT_EQ(agent.host, "");
}

// Separate directories keep the file named by the environment apart from the one found in the
// working directory.
struct StartLookup : ::testing::Test {
    TempDir env_dir;
    TempDir work_dir;
    agent::Agent agent;
    test::LogCapture logs{"velk::agent=info"};
};

TEST_F(StartLookup, NothingFoundLogsBothPlacesInOrderAndCreatesNoFile) {
    // Either place may hold an error text instead of a path, and that text ends up in the log
    // line.
    const ConfigLocations where{std::unexpected(std::string("environment variable not found")), work_dir.path};
    load_settings_at_start(agent, where);
    const fs::path nearby = work_dir.path / "velk_config.toml";
    EXPECT_THAT(logs.lines(),
                ElementsAre("WARN velk::agent Load config from VELK_CONFIG_PATH: environment variable not found",
                            "INFO velk::agent Look for config in " + nearby.string(),
                            "WARN velk::agent Load config from nearby path: No such file or directory"));
    EXPECT_FALSE(fs::exists(nearby));
    EXPECT_TRUE(agent.login_open);
}

TEST_F(StartLookup, TheEnvironmentFileWinsWhenItLoads) {
    const fs::path env_file = env_dir.write("env.toml", "[agent]\nhost = \"from-env\"\n");
    work_dir.write("velk_config.toml", "[agent]\nhost = \"nearby\"\n");
    load_settings_at_start(agent, {env_file.string(), work_dir.path});
    EXPECT_EQ(agent.host, "from-env");
    // An empty log also shows that the nearby file was not tried, since looking for it writes an
    // INFO line.
    EXPECT_TRUE(logs.lines().empty());
}

TEST_F(StartLookup, AFailingEnvironmentFileFallsBackToTheNearbyOne) {
    const fs::path env_file = env_dir.write("env.toml", "[agent\n");
    work_dir.write("velk_config.toml", "[agent]\nhost = \"nearby\"\n");
    load_settings_at_start(agent, {env_file.string(), work_dir.path});
    EXPECT_EQ(agent.host, "nearby");
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("WARN velk::agent Load config from VELK_CONFIG_PATH: "));
    EXPECT_THAT(lines[0], HasSubstr("line 1"));
    EXPECT_EQ(lines[1], "INFO velk::agent Look for config in " + (work_dir.path / "velk_config.toml").string());
}

// Without a directory there is no path to look in, so the INFO line is absent.
TEST_F(StartLookup, AnUnreadableWorkingDirectoryGivesOnlyItsWarning) {
    load_settings_at_start(agent, {std::unexpected(std::string("environment variable not found")),
                                   std::unexpected(std::string("No such file or directory"))});
    EXPECT_THAT(logs.lines(),
                ElementsAre("WARN velk::agent Load config from VELK_CONFIG_PATH: environment variable not found",
                            "WARN velk::agent Load config from nearby path: No such file or directory"));
}

// Changes the environment of the whole process and leaves the variable unset at the end.
TEST(ConfigLocations, ReadsTheVariableAndTheWorkingDirectory) {
    ::setenv("VELK_CONFIG_PATH", "/some/where.toml", 1);
    auto set = config_locations_from_environment();
    EXPECT_EQ(set.env_path, "/some/where.toml");
    EXPECT_EQ(set.working_dir, fs::current_path());
    ::setenv("VELK_CONFIG_PATH", "/bad/\xFF.toml", 1);
    // The byte FF cannot occur in UTF-8; such a path gets a message other than that of an unset
    // variable.
    EXPECT_EQ(config_locations_from_environment().env_path.error(), "environment variable was not valid unicode");
    ::unsetenv("VELK_CONFIG_PATH");
    EXPECT_EQ(config_locations_from_environment().env_path.error(), "environment variable not found");
}

}  // namespace
}  // namespace velk::app
