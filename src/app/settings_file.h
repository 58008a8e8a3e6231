#pragma once
// The settings file: a read-only TOML document with the tables [agent] (the
// connection to the tree's agent) and [chatbot] (the assistant chat). It is
// read at start and from the connection form's load button; nothing ever
// writes it. GUI thread only: a load blocks while it reads the file.
#include "agent/agent.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace velk::app {

// The [agent] table. Every key is optional; a missing or unreadable value
// takes the type's default (not the Agent's own defaults).
struct ConnectionConfig {
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t kvb_port = 0;
    std::string metrics_db;
    std::string user;
    std::string password;  // secret

    bool operator==(const ConnectionConfig&) const = default;
};

// Why a load failed: the message of the step that failed, nothing added.
struct LoadError {
    std::string text;
    bool operator==(const LoadError&) const = default;
};

// Reads `path` into the Agent. [agent] replaces the six connection values and,
// once the GUI has stored its repaint context, starts the login; [chatbot]
// then replaces the chat settings. A failure in [chatbot] keeps what [agent]
// already changed.
std::optional<LoadError> load_config_file(agent::Agent& agent, const std::filesystem::path& path);

// The chat window's "Load TOML": the [chatbot] table of any TOML file, read
// by the same rules as the settings file's. Nothing else of the file is used.
std::expected<agent::BotSettings, LoadError> load_chatbot_file(const std::filesystem::path& path);

// Where the start-up lookup looks: the value of VELK_CONFIG_PATH (or why
// there is none) and the working directory (or why it cannot be read).
struct ConfigLocations {
    std::expected<std::string, std::string> env_path;
    std::expected<std::filesystem::path, std::string> working_dir;
};

inline constexpr const char* kConfigEnv = "VELK_CONFIG_PATH";
inline constexpr const char* kConfigFileName = "velk_config.toml";

ConfigLocations config_locations_from_environment();

// The first-frame lookup: the file named by VELK_CONFIG_PATH, else
// velk_config.toml in the working directory, with a warning for each place
// that did not load and an info line naming the nearby path.
void load_settings_at_start(agent::Agent& agent, const ConfigLocations& where);
void load_settings_at_start(agent::Agent& agent);

}  // namespace velk::app
