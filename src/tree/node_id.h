#pragma once
// Node identity and node kinds: the key of the tree's indexes and the payload
// of every tree request and tree-action reply. Plain values, any thread.
#include "json/value.h"

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::json {
class Writer;
}

namespace velk::tree {

// The 22 node kinds; the position is the numeric form and the sort order.
enum class NodeType : std::uint8_t {
    Unknown = 0,
    Root,
    Group,
    Host,
    Cluster,
    Instance,
    Database,
    User,
    Role,
    Schema,
    Folder,
    Datatype,
    Index,
    MaterializedView,
    Routine,
    Sequence,
    Table,
    View,
    Column,
    Constraint,
    ForeignKey,
    Trigger,
};

inline constexpr std::size_t kNodeTypeCount = 22;

// JSON names in position order.
const std::array<std::string_view, kNodeTypeCount>& node_type_names();
std::string_view node_type_name(NodeType ty);
// The kind's icon glyph as UTF-8 text of one code point.
std::string_view node_type_glyph(NodeType ty);
char32_t node_type_code_point(NodeType ty);
// Translation key of the kind's name: only the first six kinds have their own.
std::string_view text_key(NodeType ty);

// A kind from its JSON form: the exact lowercase name, or an object whose
// single key is the name and whose value is null.
json::Result<NodeType> node_type_from_value(const json::Value& value);
// The wider form of node header records: also the position 0 to 21, and an
// empty object as the single key's value.
json::Result<NodeType> node_type_from_header_value(const json::Value& value);

struct NodeId {
    std::uint64_t oid = 0;
    std::uint64_t parent_oid = 0;
    std::uint64_t instance_oid = 0;
    NodeType ty = NodeType::Unknown;

    friend bool operator==(const NodeId&, const NodeId&) = default;
    friend std::strong_ordering operator<=>(const NodeId&, const NodeId&) = default;

    // {"oid":12,"parent_oid":3,"instance_oid":0,"ty":"host"}
    std::string to_json() const;
    void write(json::Writer& out) const;
    // From an object (keys in any order, others skipped, no key twice) or a
    // positional array of up to four elements; missing fields keep their
    // defaults.
    static json::Result<NodeId> from_value(const json::Value& value);
};

// Writes the member "ty" with the kind's name into an object being written.
void write_ty(json::Writer& out, NodeType ty);

}  // namespace velk::tree
