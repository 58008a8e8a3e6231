/*
 * Turns node kinds and identities into JSON and back, with one table as the source of a kind's
 * name, glyph and translation key. Lookups by kind go through a bounds check into that table,
 * while reading searches its names for an exact match. Both public kind readers share one parser
 * and differ in a flag that admits the wider header forms. An identity is written with its kind as
 * a name and read back through the narrow reader, so a numeric kind is refused there.
 */
#include "tree/node_id.h"

#include "ui/glyphs.h"

#include "json/reader.h"
#include "json/writer.h"

#include <fmt/format.h>

namespace velk::tree {

namespace {

struct KindRow {
    std::string_view name;
    char32_t glyph;
    std::string_view key;
};

// Rows stand in NodeType order, because a kind's numeric value is its index here: Host is 3 and
// finds "host". A row moved without its enumerator would change names, glyphs and accepted
// positions together.
constexpr std::array<KindRow, kNodeTypeCount> kKinds{{
    {"unknown", 0xE3E9, "unknown"},
    {"root", 0xE2C2, "root"},
    {"group", 0xE256, "group"},
    {"host", 0xE562, "host"},
    {"cluster", 0xE2A0, "cluster"},
    {"instance", 0xE610, "instance"},
    {"database", 0xE1DE, "unknown"},
    {"user", 0xE4C2, "unknown"},
    {"role", 0xE8A6, "unknown"},
    {"schema", 0xEB58, "unknown"},
    {"folder", 0xE24A, "unknown"},
    {"datatype", 0xE5E2, "unknown"},
    {"index", 0xE2A2, "unknown"},
    {"materializedview", 0xEA4C, "unknown"},
    {"routine", 0xED46, "unknown"},
    {"sequence", 0xE85E, "unknown"},
    {"table", 0xE476, "unknown"},
    {"view", 0xE220, "unknown"},
    {"column", 0xE546, "unknown"},
    {"constraint", 0xE2E2, "unknown"},
    {"foreignkey", 0xE2D6, "unknown"},
    {"trigger", 0xE2DE, "unknown"},
}};

// Built from kKinds at compile time, so parsing and the unknown-name error use the same spellings
// as writing.
constexpr std::array<std::string_view, kNodeTypeCount> kNames = [] {
    std::array<std::string_view, kNodeTypeCount> names{};
    for (std::size_t i = 0; i < kNodeTypeCount; ++i) names[i] = kKinds[i].name;
    return names;
}();

// A value cast from outside the enum falls back to row 0: 22 or 40 reads as "unknown" instead of
// indexing past the table.
std::size_t index_of(NodeType ty) {
    const auto i = static_cast<std::size_t>(ty);
    return i < kNodeTypeCount ? i : 0;
}

json::Result<NodeType> from_name(std::string_view name) {
    for (std::size_t i = 0; i < kNodeTypeCount; ++i)
        if (kNames[i] == name) return static_cast<NodeType>(i);
    return std::unexpected(json::unknown_variant(name, kNames));
}

json::Result<NodeType> read_kind(const json::Value& value, bool header_form) {
    if (value.is_string()) return from_name(std::string_view(value));
    if (value.is_object()) {
        simdjson::dom::object object;
        if (value.get_object().get(object)) return std::unexpected(json::invalid_type(value, "string or map"));
        // Checked before the first member is taken, since an empty object has none to dereference.
        if (object.size() != 1) return json::fail("invalid type: map, expected map with a single key");
        auto [key, inner] = *object.begin();
        auto kind = from_name(key);
        if (!kind) return kind;
        // {"host":null} passes in both forms, {"host":{}} only in the header form. The name is
        // looked up first, so an unknown key is reported ahead of a bad value.
        const bool empty_object = inner.is_object() && simdjson::dom::object(inner).size() == 0;
        if (inner.is_null() || (header_form && empty_object)) return kind;
        return std::unexpected(json::invalid_type(inner, "unit variant"));
    }
    if (header_form && (value.is_int64() || value.is_uint64())) {
        auto index = json::read_u64(value);
        // The bound is tested before the cast: 21 becomes Trigger, 22 is an error.
        if (!index || *index >= kNodeTypeCount)
            return json::fail(fmt::format("invalid value: {}, expected variant index 0 <= i < {}",
                                          json::describe(value), kNodeTypeCount));
        return static_cast<NodeType>(*index);
    }
    return std::unexpected(json::invalid_type(value, "string or map"));
}

}  // namespace

const std::array<std::string_view, kNodeTypeCount>& node_type_names() { return kNames; }
std::string_view node_type_name(NodeType ty) { return kKinds[index_of(ty)].name; }
// Drawn from the embedded icon font, which has its own code points.
std::string_view node_type_glyph(NodeType ty) { return ui::glyph_utf8(kKinds[index_of(ty)].glyph); }
char32_t node_type_code_point(NodeType ty) { return kKinds[index_of(ty)].glyph; }
std::string_view text_key(NodeType ty) { return kKinds[index_of(ty)].key; }

json::Result<NodeType> node_type_from_value(const json::Value& value) { return read_kind(value, false); }
json::Result<NodeType> node_type_from_header_value(const json::Value& value) { return read_kind(value, true); }

void write_ty(json::Writer& out, NodeType ty) { out.member("ty", node_type_name(ty)); }

void NodeId::write(json::Writer& out) const {
    out.begin_object();
    out.member("oid", oid).member("parent_oid", parent_oid).member("instance_oid", instance_oid);
    write_ty(out, ty);
    out.end_object();
}

std::string NodeId::to_json() const {
    json::Writer out;
    write(out);
    return out.take();
}

json::Result<NodeId> NodeId::from_value(const json::Value& value) {
    NodeId id;
    // The callback writes into the local `id` by reference, so it must run before `id` goes out of
    // scope; read_record below uses it in time. On an error the partly filled identity is dropped.
    auto ty = json::field_with(
        "ty",
        [&id](json::Value v) -> std::optional<json::Error> {
            auto kind = node_type_from_value(v);
            if (!kind) return kind.error();
            id.ty = *kind;
            return std::nullopt;
        },
        false);
    if (auto e = json::read_record(value, {"struct NodeId", true}, json::optional_field("oid", id.oid),
                                   json::optional_field("parent_oid", id.parent_oid),
                                   json::optional_field("instance_oid", id.instance_oid), ty))
        return std::unexpected(*e);
    return id;
}

}  // namespace velk::tree
