/*
 * Reads the agent's settings reply in three steps, from the body to its output list to the single
 * record, each step handing its reader to a shared helper and passing errors back as values.
 */
#include "tree/instance/config/config_setting.h"

#include "agent/decode.h"
#include "json/lenient.h"

namespace velk::tree::instance::config {

// The record is built locally and returned only if read_record reports no error, so a caller never
// sees a half-read setting.
json::Result<ConfigSetting> ConfigSetting::deserialize(const json::Value& value) {
    ConfigSetting s;
    if (auto e = json::read_record(value, {"struct ConfigSetting with 7 elements", true},
                                   json::lenient_field("category", s.category), json::lenient_field("name", s.name),
                                   json::lenient_field("pending_restart", s.pending_restart),
                                   json::lenient_field("short_desc", s.short_desc),
                                   json::lenient_field("show_reset_val", s.show_reset_val),
                                   json::lenient_field("show_setting", s.show_setting),
                                   json::lenient_field("source", s.source)))
        return std::unexpected(std::move(*e));
    return s;
}

json::Result<std::vector<ConfigSetting>> read_config_settings(const json::Value& output) {
    return json::read_list(output, ConfigSetting::deserialize);
}

// The agent helper deals with the envelope of the reply; read_config_settings is passed in to read
// the list inside it.
json::Result<std::vector<ConfigSetting>> decode_common_settings(std::string_view body) {
    return agent::decode_body_as<std::vector<ConfigSetting>>(nullptr, agent::OnCode::OutputOnly, body,
                                                              read_config_settings);
}

}  // namespace velk::tree::instance::config
