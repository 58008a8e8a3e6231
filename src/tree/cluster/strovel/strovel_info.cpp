/*
 * Turns the JSON text of an "info" reply into a StrovelInfoParsed with its nested Config, and
 * prints a Config for debugging. read_info_text parses the document and passes its root to
 * read_into, which fills a local record and moves it out only when every field was read. The first
 * error ends the reading and is returned to the caller, so a partly read configuration does not
 * get out.
 */
#include "tree/cluster/strovel/strovel_info.h"

#include <fmt/format.h>

namespace velk::tree::cluster::strovel {

// Placeholders and arguments pair up by position, so a new field has to go in at the same place in
// both lists.
std::string debug_text(const Config& c) {
    return fmt::format(
        "Config {{ node_timeout: {:?}, pre_voting_timeout: {:?}, leader_voting_timeout: {:?}, heartbeat_interval: "
        "{:?}, replication_factor: {}, quorum_replication: {}, replication_retry_interval: {:?}, autoremove_enabled: "
        "{}, autoremove_minimum: {} }}",
        c.node_timeout, c.pre_voting_timeout, c.leader_voting_timeout, c.heartbeat_interval, c.replication_factor,
        c.quorum_replication, c.replication_retry_interval, c.autoremove_enabled, c.autoremove_minimum);
}

std::optional<json::Error> read_into(json::Value value, Config& out) {
    // Read into a local first: on an error `out` keeps the values it had.
    Config c;
    if (auto e = json::read_record(
            value, {"struct Config with 9 elements", true}, json::field("node-timeout", c.node_timeout),
            json::field("pre-voting-timeout", c.pre_voting_timeout),
            json::field("leader-voting-timeout", c.leader_voting_timeout),
            json::field("heartbeat-interval", c.heartbeat_interval),
            json::field("replication-factor", c.replication_factor),
            json::field("quorum-replication", c.quorum_replication),
            json::field("replication-retry-interval", c.replication_retry_interval),
            json::field("autoremove-enabled", c.autoremove_enabled),
            json::field("autoremove-minimum", c.autoremove_minimum)))
        return e;
    out = std::move(c);
    return std::nullopt;
}

std::optional<json::Error> read_into(json::Value value, StrovelInfoParsed& out) {
    StrovelInfoParsed info;
    // "cluster-config" is given as a second key for the same `config` field.
    if (auto e = json::read_record(value, {"struct StrovelInfoParsed with 3 elements", true},
                                   json::field("term", info.term), json::field("applied-index", info.applied_index),
                                   json::also(json::field("config", info.config), "cluster-config")))
        return e;
    out = std::move(info);
    return std::nullopt;
}

json::Result<StrovelInfoParsed> read_info_text(std::string_view text) {
    auto doc = json::Document::parse(text);
    // Text that is not JSON and JSON of the wrong shape come back the same way, as the error of
    // the result.
    if (!doc) return std::unexpected(std::move(doc.error()));
    StrovelInfoParsed info;
    if (auto e = read_into(doc->root(), info)) return std::unexpected(std::move(*e));
    return info;
}

}  // namespace velk::tree::cluster::strovel
