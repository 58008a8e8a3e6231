/*
 * Turns one JSON object into a database node in two stages and hands a node's connection data to
 * its views. The row reader fills plain values and gives up at the first error, so a caller never
 * receives a half-read row. The node maker then moves those values into a new node, and
 * read_database chains both steps for callers that want a node at once. Binding comes last: it
 * passes on the header's agent, conn_str and own_addr as they stand, so these have to be set
 * before it runs.
 */
#include "tree/instance/database/database.h"

#include "json/reader.h"

#include <string>

namespace velk::tree::instance::database {

namespace {

// A real server's temp_files is a bigint count like conflicts and deadlocks;
// an agent may send it as a number or as its text.
std::optional<json::Error> read_temp_files(json::Value v, std::string& out) {
    if (v.is_string()) return json::read_into(v, out);
    // A float, a boolean or null matches neither check and ends in the type error below. The
    // number 4096 is stored as the text "4096".
    if (v.is_uint64() || v.is_int64()) {
        auto n = json::read_u64(v);
        if (!n) return n.error();
        out = std::to_string(*n);
        return std::nullopt;
    }
    return json::invalid_type(v, "a string");
}

// Collects into a local list and moves it to `out` only after the last element has read, so an
// error halfway leaves `out` as it was. An empty array gives an empty list.
std::optional<json::Error> read_settings_list(json::Value v, std::vector<role::SpecialSettings>& out) {
    simdjson::dom::array array;
    // simdjson returns an error code here, so a true condition means that the value is not an
    // array.
    if (v.get_array().get(array)) return json::invalid_type(v, "a sequence");
    std::vector<role::SpecialSettings> items;
    items.reserve(array.size());
    for (json::Value element : array) {
        auto item = role::read_special_settings(element);
        if (!item) return item.error();
        items.push_back(std::move(*item));
    }
    out = std::move(items);
    return std::nullopt;
}

}  // namespace

json::Result<DatabaseRow> read_database_row(const json::Value& value) {
    if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct Database"));
    auto node = read_node_row(value);
    if (!node) return std::unexpected(node.error());
    DatabaseRow row;
    row.node = std::move(*node);
    // An alias into `row`: the fields below write straight into the row that is returned, and the
    // lambdas capture it by reference.
    DatabaseStats& stats = row.stats;
    auto special = json::also(
        json::field_with(
            "special_settings", [&](json::Value v) { return read_settings_list(v, row.special_settings); }, false),
        "db_special_settings");
    auto temp_files =
        json::field_with("temp_files", [&](json::Value v) { return read_temp_files(v, stats.temp_files); }, false);
    if (auto e = json::read_record(value, {"struct Database", false}, special,
                                   json::optional_field("owner", stats.owner),
                                   json::optional_field("db_size", stats.db_size),
                                   json::optional_field("stats_age", stats.stats_age),
                                   json::optional_field("cache_eff", stats.cache_eff),
                                   json::optional_field("commited", stats.commited),
                                   json::optional_field("conflicts", stats.conflicts),
                                   json::optional_field("deadlocks", stats.deadlocks), temp_files))
        return std::unexpected(*e);
    return row;
}

std::shared_ptr<Database> make_database(DatabaseRow row) {
    auto db = std::make_shared<Database>(header_of(std::move(row.node)));
    db->stats = std::move(row.stats);
    db->special_settings = std::move(row.special_settings);
    return db;
}

json::Result<std::shared_ptr<Database>> read_database(const json::Value& value) {
    auto row = read_database_row(value);
    if (!row) return std::unexpected(std::move(row.error()));
    return make_database(std::move(*row));
}

void bind_view_states(Database& db) {
    const agent::AgentHandle& agent = db.header().agent;
    space::bind_space(db.space, agent, db.conn_str);
    db.plans.agent = agent;
    db.plans.connection = db.conn_str;
    db.sessions.agent = agent;
    db.sessions.addr = db.own_addr;
    db.sessions.conn_str = db.conn_str;
    // Both sides now share one cell, so a query the sessions view puts there is what
    // take_explain_query finds.
    db.sessions.pending_explain_sql = db.explain_query;
    profiling::bind_profiling(db.profiling, agent, db.conn_str);
}

}  // namespace velk::tree::instance::database
