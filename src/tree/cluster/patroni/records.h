#pragma once
// The Patroni REST documents the cluster node reads: the dynamic
// configuration ("config"), the member list ("cluster") and one member's own
// status ("status"). Plain values, read once when a reply arrives; keys that
// are not listed here are ignored. Patroni writes several of these values as
// numbers on one version and as texts on another, so whatever is only shown
// is kept as its display text.
#include "json/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::cluster::patroni {

// The five parameters as display texts: a string as it is, an integer in
// decimal, a boolean as "true"/"false".
struct PostgreParams {
    std::optional<std::string> hot_standby;
    std::optional<std::string> wal_level;
    std::optional<std::string> max_wal_senders;
    std::optional<std::string> max_replication_slots;
    std::optional<std::string> max_connections;
};

struct ConfPostgre {
    std::optional<bool> use_slots;
    std::optional<bool> use_pg_rewind;
    std::optional<PostgreParams> parameters;
};

struct Config {
    std::optional<std::uint64_t> ttl;
    std::optional<std::uint64_t> loop_wait;
    std::optional<std::uint64_t> retry_timeout;
    std::optional<std::uint64_t> maximum_lag_on_failover;
    std::optional<ConfPostgre> postgresql;
};

struct PatroniNodeParse {
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::string role;
    std::string state;
    std::string api_url;
    std::optional<std::uint64_t> timeline;  // a stopped member reports none
    // An integer in decimal, or a text as sent ("unknown" for a stopped
    // replica); none for null or absent.
    std::optional<std::string> lag;
};

struct Members {
    std::vector<PatroniNodeParse> members;
};

struct Xlog {
    bool paused = false;
    std::uint64_t received_location = 0;
    std::uint64_t replayed_location = 0;
    std::string replayed_timestamp;
};

struct PatroniInfo {
    std::string scope;
    std::string version;
};

// A stopped member's status lacks its start time, server version, WAL
// positions and timeline; those rows are then not drawn.
struct Status {
    std::string state;
    std::optional<std::string> postmaster_start_time;
    std::string role;
    std::optional<std::uint64_t> server_version;
    std::optional<Xlog> xlog;
    std::optional<std::uint64_t> timeline;
    std::uint64_t dcs_last_seen = 0;
    std::string database_system_identifier;
    PatroniInfo patroni;
};

// Each reads a whole reply body. `null` gives no configuration or status.
json::Result<std::optional<Config>> read_config(std::string_view body);
json::Result<Members> read_members(std::string_view body);
json::Result<std::optional<Status>> read_status(std::string_view body);

}  // namespace velk::tree::cluster::patroni
