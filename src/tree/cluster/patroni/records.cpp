/*
 * Parses the JSON bodies of the config, cluster and status replies into plain records.
 * read_config, read_status and read_members are the entry points: each parses the body into a
 * document and hands its root to a record reader. Every read_into fills a local record and moves
 * it to the output only when all fields were read, so a failed read changes nothing. Values that
 * are only displayed go through tolerant field readers, while the others keep their declared
 * types.
 */
#include "tree/cluster/patroni/records.h"

#include "json/reader.h"

#include <fmt/format.h>

namespace velk::tree::cluster::patroni {

namespace {

using simdjson::dom::element_type;

// Patroni is asked over REST, never in the positional form of the agent's records.
constexpr bool kByKey = false;

// The value must be an INT64 or UINT64, as the unchecked getters rely on it. simdjson uses UINT64
// only for numbers above the signed range, so both types have to be handled.
std::string decimal(json::Value v) {
    if (v.type() == element_type::INT64) return fmt::format_int(v.get_int64().value_unsafe()).str();
    return fmt::format_int(v.get_uint64().value_unsafe()).str();
}

// A value that is only shown: the texts and numbers Patroni writes either way.
std::optional<json::Error> read_display(json::Value v, std::optional<std::string>& out, bool booleans) {
    // Null clears the output, and texts are copied as they are. The number 100 becomes "100", and
    // true becomes "true" if booleans are allowed. Fractions, arrays and objects end in the error
    // below.
    switch (v.type()) {
        case element_type::NULL_VALUE: out.reset(); return std::nullopt;
        case element_type::STRING: out = std::string(v.get_string().value_unsafe()); return std::nullopt;
        case element_type::INT64:
        case element_type::UINT64: out = decimal(v); return std::nullopt;
        case element_type::BOOL:
            // Leaves the switch for the error, whose wording then lists no boolean among the
            // accepted types.
            if (!booleans) break;
            out = v.get_bool().value_unsafe() ? "true" : "false";
            return std::nullopt;
        default: break;
    }
    return json::invalid_type(v, booleans ? "a string, an integer or a boolean" : "a string or an integer");
}

auto display_field(std::string_view name, std::optional<std::string>& out, bool booleans) {
    // `out` is captured by reference, so the field must be used while the record it points into
    // still exists; `booleans` is captured by value.
    return json::field_with(name, [&out, booleans](json::Value v) { return read_display(v, out, booleans); }, false);
}

// A location that Patroni may leave out or null: anything but a whole
// non-negative number reads as 0.
auto lenient_location(std::string_view name, std::uint64_t& out) {
    return json::field_with(
        name,
        [&out](json::Value v) -> std::optional<json::Error> {
            // The read error is dropped on purpose of the field's rule: -5 gives 0, and one odd
            // location does not make the whole status unreadable.
            auto n = json::read_u64(v);
            out = n ? *n : 0;
            return std::nullopt;
        },
        false);
}

// Not a text (null included) reads as the empty text.
auto lenient_text(std::string_view name, std::string& out) {
    return json::field_with(
        name,
        [&out](json::Value v) -> std::optional<json::Error> {
            std::string_view text;
            // get() returns an error code that is true on failure, so the first branch is the one
            // for values that are not text. The text is copied because the view points into the
            // parsed document.
            out = v.get_string().get(text) ? std::string() : std::string(text);
            return std::nullopt;
        },
        false);
}

// Has three outcomes: an error for a body that does not parse or does not fit, an empty optional
// for plain null, and a filled one otherwise. The document ends with this function, so `read` must
// copy whatever it keeps.
template <class T, class Read>
json::Result<std::optional<T>> read_nullable_body(std::string_view body, Read&& read) {
    auto doc = json::Document::parse(body);
    if (!doc) return std::unexpected(doc.error());
    // Checked before `read`, which would otherwise be given null in place of a record.
    if (doc->root().is_null()) return std::optional<T>{};
    T out{};
    if (auto e = read(doc->root(), out)) return std::unexpected(std::move(*e));
    return std::optional<T>(std::move(out));
}

}  // namespace

// All five settings are kept as display text, booleans included, so "on" and true are both
// accepted for hot_standby and shown as "on" and "true".
std::optional<json::Error> read_into(json::Value v, PostgreParams& out) {
    PostgreParams p;
    if (auto e = json::read_record(v, {"struct PostgreParams", kByKey}, display_field("hot_standby", p.hot_standby, true),
                                   display_field("wal_level", p.wal_level, true),
                                   display_field("max_wal_senders", p.max_wal_senders, true),
                                   display_field("max_replication_slots", p.max_replication_slots, true),
                                   display_field("max_connections", p.max_connections, true)))
        return e;
    out = std::move(p);
    return std::nullopt;
}

// The two switches are real booleans, unlike the display texts in `parameters`.
std::optional<json::Error> read_into(json::Value v, ConfPostgre& out) {
    ConfPostgre c;
    if (auto e = json::read_record(v, {"struct ConfPostgre", kByKey}, json::optional_field("use_slots", c.use_slots),
                                   json::optional_field("use_pg_rewind", c.use_pg_rewind),
                                   json::optional_field("parameters", c.parameters)))
        return e;
    out = std::move(c);
    return std::nullopt;
}

// Every field is optional, so an empty object reads as a configuration with nothing set, for which
// the page draws no rows.
std::optional<json::Error> read_into(json::Value v, Config& out) {
    Config c;
    if (auto e = json::read_record(v, {"struct Config", kByKey}, json::optional_field("ttl", c.ttl),
                                   json::optional_field("loop_wait", c.loop_wait),
                                   json::optional_field("retry_timeout", c.retry_timeout),
                                   json::optional_field("maximum_lag_on_failover", c.maximum_lag_on_failover),
                                   json::optional_field("postgresql", c.postgresql)))
        return e;
    out = std::move(c);
    return std::nullopt;
}

// Reads one row of the member list. Name, host, port, role, state and api_url are required, since
// matching and the status request depend on several of them; timeline and lag may be absent.
std::optional<json::Error> read_into(json::Value v, PatroniNodeParse& out) {
    PatroniNodeParse m;
    if (auto e = json::read_record(v, {"struct PatroniNodeParse", kByKey}, json::field("name", m.name),
                                   json::field("host", m.host), json::field("port", m.port),
                                   json::field("role", m.role), json::field("state", m.state),
                                   json::field("api_url", m.api_url), json::optional_field("timeline", m.timeline),
                                   display_field("lag", m.lag, false)))
        return e;
    out = std::move(m);
    return std::nullopt;
}

// Both locations and the timestamp accept any value and fall back to 0 or the empty text, so a
// server that reports only some of them still yields a record.
std::optional<json::Error> read_into(json::Value v, Xlog& out) {
    Xlog x;
    if (auto e = json::read_record(v, {"struct Xlog", kByKey}, json::optional_field("paused", x.paused),
                                   lenient_location("received_location", x.received_location),
                                   lenient_location("replayed_location", x.replayed_location),
                                   lenient_text("replayed_timestamp", x.replayed_timestamp)))
        return e;
    out = std::move(x);
    return std::nullopt;
}

std::optional<json::Error> read_into(json::Value v, PatroniInfo& out) {
    PatroniInfo p;
    if (auto e = json::read_record(v, {"struct PatroniInfo", kByKey}, json::field("scope", p.scope),
                                   json::field("version", p.version)))
        return e;
    out = std::move(p);
    return std::nullopt;
}

// xlog, timeline, server_version and postmaster_start_time are optional; if any of the other
// fields is missing, the whole status fails with that field's error.
std::optional<json::Error> read_into(json::Value v, Status& out) {
    Status s;
    if (auto e = json::read_record(v, {"struct Status", kByKey}, json::field("state", s.state),
                                   json::optional_field("postmaster_start_time", s.postmaster_start_time),
                                   json::field("role", s.role), json::optional_field("server_version", s.server_version),
                                   json::optional_field("xlog", s.xlog), json::optional_field("timeline", s.timeline),
                                   json::field("dcs_last_seen", s.dcs_last_seen),
                                   json::field("database_system_identifier", s.database_system_identifier),
                                   json::field("patroni", s.patroni)))
        return e;
    out = std::move(s);
    return std::nullopt;
}

// The empty optional for a null body lets the caller tell "no configuration" from a failed read.
json::Result<std::optional<Config>> read_config(std::string_view body) {
    return read_nullable_body<Config>(body, [](json::Value v, Config& c) { return read_into(v, c); });
}

json::Result<std::optional<Status>> read_status(std::string_view body) {
    return read_nullable_body<Status>(body, [](json::Value v, Status& s) { return read_into(v, s); });
}

// Has no null case as the two readers above do: the root goes straight to the record reader, and
// the list is taken from its "members" field.
json::Result<Members> read_members(std::string_view body) {
    auto doc = json::Document::parse(body);
    if (!doc) return std::unexpected(doc.error());
    Members out;
    // The rows are read as part of this record, so the caller gets either the complete list or an
    // error, never some of the rows.
    if (auto e = json::read_record(doc->root(), {"struct Members", kByKey}, json::field("members", out.members)))
        return std::unexpected(std::move(*e));
    return out;
}

}  // namespace velk::tree::cluster::patroni
