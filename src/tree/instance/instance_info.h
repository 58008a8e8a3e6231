#pragma once
// An instance's settings record and its role in its cluster. Plain values.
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
};

}  // namespace velk::tree::instance
