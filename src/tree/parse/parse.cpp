#include "tree/parse/parse.h"

#include "agent/decode.h"
#include "json/reader.h"

namespace velk::tree::parse {

// The readers fill their record in place: a row that fails fails the whole
// reply, so a partly read record is never kept, and a 20,000-row tree saves
// moving every record twice.
std::optional<json::Error> read_into(json::Value value, Info& info) {
    // A flag that is not a boolean is simply off; it never fails the row.
    auto use_metrics = json::field_with(
        "use_metrics",
        [&info](json::Value v) -> std::optional<json::Error> {
            info.use_metrics = v.is_bool() && bool(v);
            return std::nullopt;
        },
        false);
    // Names or nulls; null or absent as a whole is no list.
    auto cluster_node_list = json::field_with(
        "cluster_node_list",
        [&info](json::Value v) -> std::optional<json::Error> {
            if (v.is_null()) return std::nullopt;
            std::vector<std::optional<std::string>> names;
            if (auto e = json::read_into(v, names)) return e;
            info.cluster_node_list = std::move(names);
            return std::nullopt;
        },
        false);
    if (auto e = json::read_record(
            value, {"struct Info with 10 elements", true}, json::optional_field("dns_name", info.dns_name),
            json::optional_field("os", info.os), json::optional_field("backups_dir", info.backups_dir),
            json::optional_field("pgdata", info.pgdata), json::optional_field("port", info.port),
            json::optional_field("role", info.role), json::optional_field("cluster", info.cluster),
            cluster_node_list,
            json::optional_field("strovel_map", info.strovel_map), use_metrics))
        return e;
    return std::nullopt;
}

std::optional<json::Error> read_into(json::Value value, ParsedElement& row) {
    auto info = json::field_with(
        "info",
        [&row](json::Value v) -> std::optional<json::Error> {
            if (v.is_null()) return std::nullopt;
            return read_into(v, row.info.emplace());
        },
        false);
    if (auto e = json::read_record(
            value, {"struct ParsedElement with 8 elements", true},
            json::optional_field("cluster_parent_id", row.cluster_parent_id),
            json::optional_field("comment", row.comment), json::field("id", row.id),
            info, json::field("name", row.name),
            json::field("node_type", row.node_type), json::optional_field("parent_id", row.parent_id),
            json::field("recursion_level", row.recursion_level)))
        return e;
    return std::nullopt;
}

json::Result<std::vector<ParsedElement>> read_tree_rows(const json::Value& output) {
    simdjson::dom::array array;
    if (output.get_array().get(array)) return std::unexpected(json::invalid_type(output, "a sequence"));
    std::vector<ParsedElement> rows;
    rows.reserve(array.size());
    for (json::Value element : array)
        if (auto e = read_into(element, rows.emplace_back())) return std::unexpected(*e);
    return rows;
}

json::Result<std::vector<ParsedElement>> decode_tree_body(agent::Agent& agent, std::string_view body) {
    return agent::decode_body_as<std::vector<ParsedElement>>(&agent, agent::OnCode::EndSession, body, read_tree_rows);
}

}  // namespace velk::tree::parse
