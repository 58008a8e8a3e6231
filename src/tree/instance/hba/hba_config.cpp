/*
 * Turns the agent's reply about client-authentication rules into plain records, and lists into
 * cell text. A body passes through decode_hba_settings, whose output part goes to
 * read_hba_settings, which reads each item with HbaConfig::deserialize. A failure travels back
 * through the Result.
 */
#include "tree/instance/hba/hba_config.h"

#include "agent/decode.h"
#include "json/lenient.h"

namespace velk::tree::instance::hba {

json::Result<HbaConfig> HbaConfig::deserialize(const json::Value& value) {
    HbaConfig r;
    // `read_record` fills `r` in place and returns an error only on failure, so a half-filled
    // record never leaves this function.
    if (auto e = json::read_record(
            value, {"struct HbaConfig with 9 elements", true}, json::lenient_field("address", r.address),
            json::lenient_field("auth_method", r.auth_method), json::lenient_field("database", r.database),
            json::lenient_field("error", r.error), json::lenient_field("line_number", r.line_number),
            json::lenient_field("netmask", r.netmask), json::lenient_field("options", r.options),
            json::also(json::lenient_field("ty", r.ty), "type"), json::lenient_field("user_name", r.user_name)))
        return std::unexpected(std::move(*e));
    return r;
}

json::Result<HbaSettings> read_hba_settings(const json::Value& output) {
    return json::read_list(output, HbaConfig::deserialize);
}

json::Result<HbaSettings> decode_hba_settings(std::string_view body) {
    return agent::decode_body_as<HbaSettings>(nullptr, agent::OnCode::OutputOnly, body, read_hba_settings);
}

std::string join_items(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before each item but the first: {"a", "b"} gives "a, b", {"a"} gives
        // "a", and an empty list gives an empty text.
        if (i) out += ", ";
        out += items[i];
    }
    return out;
}

}  // namespace velk::tree::instance::hba
