#pragma once
// The cluster kind of a tree row and the record a Patroni cluster node is
// made from. Plain values.
#include "json/reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::cluster {

enum class ClusterKind : std::uint8_t { Patroni, Strovel, Unknown };

// "Patroni", "Strovel", "Unknown"
std::string_view cluster_kind_name(ClusterKind kind);

// The exact name, or an object whose single key is the name (value null).
json::Result<ClusterKind> read_cluster_kind(const json::Value& value);
std::optional<json::Error> read_into(json::Value value, ClusterKind& out);

// A cluster member's role as the cluster tables show it.
enum class MemberRole : std::uint8_t { Leader, Replica, Other };
// "L", "R", "U"
std::string_view role_letter(MemberRole role);

struct ClusterInfo {
    ClusterKind cluster = ClusterKind::Unknown;
    std::vector<std::string> cluster_node_list;  // member names
};

}  // namespace velk::tree::cluster
