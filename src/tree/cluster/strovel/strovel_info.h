#pragma once
// The cluster information a strovel member answers to "info": the term, the
// applied index and the cluster configuration. Plain values.
#include "json/reader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::tree::cluster::strovel {

// The durations are strovel's own texts, kept and shown as sent.
struct Config {
    std::string node_timeout;                // "node-timeout"
    std::string pre_voting_timeout;          // "pre-voting-timeout"
    std::string leader_voting_timeout;       // "leader-voting-timeout"
    std::string heartbeat_interval;          // "heartbeat-interval"
    std::uint32_t replication_factor = 0;    // "replication-factor"
    bool quorum_replication = false;         // "quorum-replication"
    std::string replication_retry_interval;  // "replication-retry-interval"
    bool autoremove_enabled = false;         // "autoremove-enabled"
    std::uint32_t autoremove_minimum = 0;    // "autoremove-minimum"

    bool operator==(const Config&) const = default;
};

struct StrovelInfoParsed {
    std::uint32_t term = 0;           // required, never shown
    std::uint32_t applied_index = 0;  // "applied-index", required, never shown
    Config config;                    // "config", or "cluster-config"
};

// "Config { node_timeout: "1s", ..., autoremove_minimum: 3 }"
std::string debug_text(const Config& config);

std::optional<json::Error> read_into(json::Value value, Config& out);
std::optional<json::Error> read_into(json::Value value, StrovelInfoParsed& out);

// The body of an "info" reply: one JSON value, white space around it allowed.
json::Result<StrovelInfoParsed> read_info_text(std::string_view text);

}  // namespace velk::tree::cluster::strovel
