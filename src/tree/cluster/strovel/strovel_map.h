#pragma once
// The strovel cluster map: which members exist and which one leads. Read from
// a tree row's info and from a member's "map" reply. Plain values.
#include "json/reader.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace velk::tree::cluster::strovel {

enum class StrovelNodeKind : std::uint8_t { Jxd, Kvb };  // "jxd", "kvb"

struct StrovelNodeParsed {
    std::uint64_t id = 0;
    std::string ip;
    std::uint16_t db_port = 0;   // "db-port"
    std::uint16_t api_port = 0;  // "api-port"
    StrovelNodeKind kind = StrovelNodeKind::Jxd;  // "role"
};

struct StrovelMapParsed {
    std::uint64_t leader = 0;
    // By key text, byte order ("10" before "2"); a repeated key keeps its last value.
    std::map<std::string, StrovelNodeParsed> nodes;
};

// Records from an object (every key required, others ignored) or their
// positional array.
std::optional<json::Error> read_into(json::Value value, StrovelNodeKind& out);
std::optional<json::Error> read_into(json::Value value, StrovelNodeParsed& out);
std::optional<json::Error> read_into(json::Value value, StrovelMapParsed& out);

// The body of a "map" reply: one JSON value, white space around it allowed.
json::Result<StrovelMapParsed> read_map_text(std::string_view text);

}  // namespace velk::tree::cluster::strovel
