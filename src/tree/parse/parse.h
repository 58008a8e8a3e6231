#pragma once
// The rows of the agent's tree store, as the "node-tree" reply lists them,
// and the details a row carries for hosts, clusters and instances. Plain
// values; decoded once when the reply arrives.
#include "tree/cluster/cluster.h"
#include "tree/cluster/strovel/strovel_map.h"
#include "json/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::agent {
struct Agent;
}

namespace velk::tree::parse {

// A row's "info". Every key optional, matched exactly. A text that is absent
// or null reads as empty, which is what the tree takes it for; the cluster
// parts, which few rows carry, are held apart so that the rows of a large
// tree stay small.
struct Info {
    std::string dns_name;
    std::string os;
    std::string backups_dir;
    std::string pgdata;
    std::optional<std::uint16_t> port;
    std::string role;
    std::optional<cluster::ClusterKind> cluster;
    std::unique_ptr<std::vector<std::optional<std::string>>> cluster_node_list;
    std::unique_ptr<cluster::strovel::StrovelMapParsed> strovel_map;
    bool use_metrics = false;  // anything but a boolean reads as false
};

struct ParsedElement {
    std::optional<std::uint64_t> cluster_parent_id;
    std::optional<std::string> comment;
    std::uint64_t id = 0;
    std::optional<Info> info;
    std::string name;
    std::string node_type;
    std::optional<std::uint64_t> parent_id;
    std::uint64_t recursion_level = 0;
};

// The type name in the decoder's log line.
inline constexpr std::string_view kRowsTypeName = "std::vector<velk::tree::parse::ParsedElement>";

// Each row an object (keys in any order, others skipped, none twice, the
// required ones present) or an array of the eight values in field order. One
// bad row fails the whole list. The record readers fill a default-made
// record in place and leave it partly read on failure.
std::optional<json::Error> read_into(json::Value value, Info& out);
std::optional<json::Error> read_into(json::Value value, ParsedElement& out);
json::Result<std::vector<ParsedElement>> read_tree_rows(const json::Value& output);

// A "node-tree" body: the envelope, then "output" as the row list (an array,
// not a string holding one). A non-zero result code ends the session on `agent`.
json::Result<std::vector<ParsedElement>> decode_tree_body(agent::Agent& agent, json::Text body);

}  // namespace velk::tree::parse
