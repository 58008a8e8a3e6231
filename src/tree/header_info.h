#pragma once
// The descriptive record that the agent's tree stores for every node, and the
// three filter texts a node keeps for its lists. Plain values.
#include "json/value.h"

#include <optional>
#include <string>

namespace velk::tree {

struct HeaderInfo {
    std::string name;
    std::string comment;
    // Any JSON value the agent stored beside the node, as compact JSON text:
    // the parsed value cannot outlive its reply document. Node types that give
    // it a shape (the host record) parse it when they take it.
    std::optional<std::string> custom_info;

    bool operator==(const HeaderInfo&) const = default;
};

// Filter texts of a node's lists; the tree model only makes them empty.
struct GroupInfo {
    std::string oid_str;
    std::string name;
    std::string comment;
};

// From an object ("name" or "rolname" required, "comment" or "description",
// "custom_info" or "info", other keys skipped, no field twice) or an array of
// one to three elements in that order. A null custom info is none.
json::Result<HeaderInfo> read_header_info(const json::Value& value);

}  // namespace velk::tree
