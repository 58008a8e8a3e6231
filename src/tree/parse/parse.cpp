#include "tree/parse/parse.h"

#include "agent/decode.h"
#include "json/reader.h"

namespace velk::tree::parse {

// The readers fill their record in place: a row that fails fails the whole
// reply, so a partly read record is never kept, and a 20,000-row tree saves
// moving every record twice.
namespace {

// A text straight into its member, where the general reader makes a string
// and moves it in: a 20,000-row tree reads about 100,000 texts. Anything but
// a string fails as the general reader fails it, leaving the member as it is.
std::optional<json::Error> read_text(json::Value v, std::string& out) {
    std::string_view text;
    if (v.get_string().get(text)) return json::read_into(v, out);
    out.assign(text);
    return std::nullopt;
}

// A required text member.
auto required_text(std::string_view name, std::string& out) {
    return json::field_with(name, [&out](json::Value v) { return read_text(v, out); });
}

// A text member whose null is as good as its absence.
auto text_field(std::string_view name, std::string& out) {
    return json::field_with(
        name,
        [&out](json::Value v) -> std::optional<json::Error> {
            if (v.is_null()) return std::nullopt;
            return read_text(v, out);
        },
        false);
}

// A member held behind a pointer; null or absent leaves it empty.
template <class T>
auto boxed_field(std::string_view name, std::unique_ptr<T>& out) {
    return json::field_with(
        name,
        [&out](json::Value v) -> std::optional<json::Error> {
            if (v.is_null()) return std::nullopt;
            auto value = std::make_unique<T>();
            using json::read_into;
            if (auto e = read_into(v, *value)) return e;
            out = std::move(value);
            return std::nullopt;
        },
        false);
}

}  // namespace

std::optional<json::Error> read_into(json::Value value, Info& info) {
    // A flag that is not a boolean is simply off; it never fails the row.
    auto use_metrics = json::field_with(
        "use_metrics",
        [&info](json::Value v) -> std::optional<json::Error> {
            info.use_metrics = v.is_bool() && bool(v);
            return std::nullopt;
        },
        false);
    if (auto e = json::read_record(
            value, {"struct Info with 10 elements", true}, text_field("dns_name", info.dns_name),
            text_field("os", info.os), text_field("backups_dir", info.backups_dir),
            text_field("pgdata", info.pgdata), json::optional_field("port", info.port),
            text_field("role", info.role), json::optional_field("cluster", info.cluster),
            boxed_field("cluster_node_list", info.cluster_node_list),
            boxed_field("strovel_map", info.strovel_map), use_metrics))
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
            info, required_text("name", row.name),
            required_text("node_type", row.node_type), json::optional_field("parent_id", row.parent_id),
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

json::Result<std::vector<ParsedElement>> decode_tree_body(agent::Agent& agent, json::Text body) {
    return agent::decode_body_as<std::vector<ParsedElement>>(&agent, agent::OnCode::EndSession, body, read_tree_rows);
}

}  // namespace velk::tree::parse
