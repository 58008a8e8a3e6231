#pragma once
// An instance's settings record and its role in its cluster. Plain values.
#include "json/value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::tree::instance {

enum class InstanceRole : std::uint8_t { Leader, Replica, Unknown };

// "Leader", "Replica", "Unknown"
std::string_view role_name(InstanceRole role);

struct InstanceInfo {
    std::string backups_dir;
    std::string pgdata;
    std::string host;  // how the agent reaches the server; never part of the JSON form
    std::uint16_t port = 0;
    InstanceRole role = InstanceRole::Leader;
    bool use_metrics = false;

    bool operator==(const InstanceInfo&) const = default;

    // {"backups_dir":…,"pgdata":…,"port":…,"role":"Leader","use_metrics":false}
    std::string to_json() const;
    // InstanceInfo { backups_dir: "…", pgdata: "…", host: "…", port: n, role: Leader, use_metrics: b }
    std::string debug_text() const;
};

// The JSON form back: an object with the five keys (others skipped) or an
// array of exactly the five values in field order; the role as its exact
// text or an object of that text alone with null. The form has no host: the
// record takes `host`.
json::Result<InstanceInfo> read_instance_info(const json::Value& value, std::string host);

}  // namespace velk::tree::instance
