#pragma once
// One run-time setting of the server as the agent's "common-settings" preset
// reports it, and the reader of that reply. The same record serves as the
// filter record of the settings table: its texts are the column filters and
// its `pending_restart` the header's switch. Plain values.
#include "json/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::config {

struct ConfigSetting {
    std::string category;
    std::string name;
    bool pending_restart = false;
    std::string short_desc;
    std::string show_reset_val;
    std::string show_setting;
    std::string source;

    bool operator==(const ConfigSetting&) const = default;
    bool empty() const { return *this == ConfigSetting{}; }

    // One setting from its object or seven-element array form. Every member
    // must be there once; a value of another type reads as empty or false.
    static json::Result<ConfigSetting> deserialize(const json::Value& value);
};

// The "output" array of a reply.
json::Result<std::vector<ConfigSetting>> read_config_settings(const json::Value& output);

// A status-200 "common-settings" body, decoded without touching the session:
// a non-zero result code is an error carrying the output text.
json::Result<std::vector<ConfigSetting>> decode_common_settings(std::string_view body);

}  // namespace velk::tree::instance::config
