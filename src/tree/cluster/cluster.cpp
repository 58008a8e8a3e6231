/*
 * Converts ClusterKind to and from its text and gives the table letter of a MemberRole. Reading
 * goes from read_into through read_cluster_kind to from_name, which looks the text up in the same
 * array that cluster_kind_name reads.
 */
#include "tree/cluster/cluster.h"

#include <array>

namespace velk::tree::cluster {

namespace {

// The position is the enumerator's value, so the order must match ClusterKind: "Strovel" at index
// 1 becomes ClusterKind(1).
constexpr std::array<std::string_view, 3> kNames{"Patroni", "Strovel", "Unknown"};

json::Result<ClusterKind> from_name(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<ClusterKind>(i);
    return std::unexpected(json::unknown_variant(name, kNames));
}

}  // namespace

// The modulo keeps the index inside the array even for a value cast from outside the enumerators.
std::string_view cluster_kind_name(ClusterKind kind) { return kNames[static_cast<std::size_t>(kind) % kNames.size()]; }

json::Result<ClusterKind> read_cluster_kind(const json::Value& value) {
    if (value.is_string()) return from_name(std::string_view(value));
    if (value.is_object()) {
        simdjson::dom::object object = value.get_object().value_unsafe();
        if (object.size() != 1) return json::fail("invalid type: map, expected map with a single key");
        // Taking the first entry is valid only after the size check above; {"Strovel": null} gives
        // key "Strovel" and a null inner value.
        auto [key, inner] = *object.begin();
        auto kind = from_name(key);
        if (!kind) return kind;
        if (!inner.is_null()) return std::unexpected(json::invalid_type(inner, "unit variant"));
        return kind;
    }
    return std::unexpected(json::invalid_type(value, "string or map"));
}

std::optional<json::Error> read_into(json::Value value, ClusterKind& out) {
    auto kind = read_cluster_kind(value);
    if (!kind) return kind.error();
    // Reached only on success, so a failed read leaves `out` as it was.
    out = *kind;
    return std::nullopt;
}

std::string_view role_letter(MemberRole role) {
    switch (role) {
        case MemberRole::Leader: return "L";
        case MemberRole::Replica: return "R";
        case MemberRole::Other: break;
    }
    return "U";
}

}  // namespace velk::tree::cluster
