/*
 * Reads role objects from JSON, either straight into a tree node or into a plain row. Both paths
 * take the identity part first and then share read_role_fields, so they accept the same keys and
 * aliases. A row becomes a node through make_role, or its values move into an existing node
 * through take_role_fields. Failures travel back as json::Error values.
 */
#include "tree/instance/role/role.h"

#include "json/reader.h"

namespace velk::tree::instance::role {

namespace {

// Elements of an array that read, in order; anything but an array is none.
template <class T, class Read>
std::vector<T> lenient_list(json::Value v, Read read) {
    // Elements that fail are skipped without an error: [10, "x", 12] read as integers gives {10,
    // 12}.
    std::vector<T> out;
    simdjson::dom::array array;
    if (v.get_array().get(array)) return out;
    out.reserve(array.size());
    for (json::Value element : array)
        if (auto item = read(element)) out.push_back(std::move(*item));
    return out;
}

// A field whose value of the wrong form reads as `convert` makes it: it never
// fails the record, only a repeated key does.
template <class T, class Convert>
auto lenient_field(std::string_view name, std::string_view alias, T& out, Convert convert) {
    // The lambda holds a reference to `out`, so the field must not outlive the record it fills.
    // The converter is copied in.
    auto f = json::field_with(
        name,
        [&out, convert](json::Value v) -> std::optional<json::Error> {
            out = convert(v);
            return std::nullopt;
        },
        false);
    return alias.empty() ? f : json::also(f, alias);
}

// Strict by itself, but lenient_list drops what it rejects: [{"oid": 5}, {"oid": "x"}] leaves a
// role with the single database 5.
json::Result<OidField> read_oid_field(const json::Value& v) {
    OidField out;
    if (auto e = json::read_record(v, {"struct OidField with 1 element", true}, json::field("oid", out.oid)))
        return std::unexpected(*e);
    return out;
}

}  // namespace

json::Result<SpecialSettings> read_special_settings(const json::Value& value) {
    SpecialSettings out;
    // ["work_mem=64MB", 5] keeps only the first entry. A bad oid, in contrast, fails this whole
    // record, and inside a role that drops the one settings entry, not the role.
    auto set_config = lenient_field("set_config", "setconfig", out.set_config, [](json::Value v) {
        return lenient_list<std::string>(v, [](json::Value e) { return json::read_string(e); });
    });
    if (auto e = json::read_record(value, {"struct SpecialSettings with 3 elements", true},
                                   json::optional_field("db_oid", out.db_oid),
                                   json::optional_field("role_oid", out.role_oid), set_config))
        return std::unexpected(*e);
    return out;
}

namespace {

// The role's keys besides the header's, into a node or a row alike.
template <class R>
std::optional<json::Error> read_role_fields(const json::Value& value, R& r) {
    // These four fields are built before the read and write directly into `r`, so a failure
    // further on can leave some of them already replaced.
    auto member_of = lenient_field("member_of", "memberof", r.member_of, [](json::Value v) {
        return lenient_list<std::uint64_t>(v, [](json::Value e) { return json::read_u64(e); });
    });
    auto db_list = lenient_field("db_list", "user_db_list", r.db_list, [](json::Value v) {
        return lenient_list<OidField>(v, read_oid_field);
    });
    auto special = lenient_field("special_settings", "", r.special_settings, [](json::Value v) {
        return lenient_list<SpecialSettings>(v, read_special_settings);
    });
    // A null or a number becomes empty text, so the two cannot be told apart afterwards.
    auto valid_until = lenient_field("valid_until", "rolvaliduntil", r.valid_until, [](json::Value v) {
        return v.is_string() ? std::string(std::string_view(v)) : std::string();
    });
    return json::read_record(
        value, {"struct Role", false}, member_of, db_list, special, valid_until,
        json::also(json::optional_field("conn_limit", r.conn_limit), "rolconnlimit"),
        json::also(json::optional_field("can_login", r.can_login), "rolcanlogin"),
        json::also(json::optional_field("bypass_rls", r.bypass_rls), "rolbypassrls"),
        json::also(json::optional_field("create_db", r.create_db), "rolcreatedb"),
        json::also(json::optional_field("create_role", r.create_role), "rolcreaterole"),
        json::also(json::optional_field("inherit", r.inherit), "rolinherit"),
        json::also(json::optional_field("replication", r.replication), "rolreplication"),
        json::also(json::optional_field("is_super", r.is_super), "rolsuper"));
}

}  // namespace

json::Result<std::shared_ptr<Role>> read_role(const json::Value& value) {
    if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct Role"));
    auto header = read_node_id_and_info(value);
    if (!header) return std::unexpected(header.error());
    auto role = std::make_shared<Role>(std::move(*header));
    // The node is still local here, so a failure discards it half filled and no caller sees it.
    if (auto e = read_role_fields(value, *role)) return std::unexpected(*e);
    return role;
}

std::optional<json::Error> read_role_row_into(const json::Value& value, RoleRow& row) {
    if (!value.is_object()) return json::invalid_type(value, "struct Role");
    // Read aside first: if the identity part fails, `row` is unchanged. Once it is moved in, a
    // later field error leaves the new identity in place.
    auto node = read_node_row(value);
    if (!node) return std::move(node.error());
    row.node = std::move(*node);
    return read_role_fields(value, row);
}

json::Result<RoleRow> read_role_row(const json::Value& value) {
    RoleRow row;
    if (auto e = read_role_row_into(value, row)) return std::unexpected(std::move(*e));
    return row;
}

// Replaces the lists instead of merging them, and leaves those of `row` moved from. Tab,
// privileges state, requests and links are not touched, so an open panel survives a refresh. An
// attribute added to both types needs a line here too, or nodes made or refreshed from rows will
// not receive it.
void take_role_fields(Role& kept, RoleRow& row) {
    kept.member_of = std::move(row.member_of);
    kept.valid_until = std::move(row.valid_until);
    kept.special_settings = std::move(row.special_settings);
    kept.db_list = std::move(row.db_list);
    kept.conn_limit = row.conn_limit;
    kept.can_login = row.can_login;
    kept.bypass_rls = row.bypass_rls;
    kept.create_db = row.create_db;
    kept.create_role = row.create_role;
    kept.inherit = row.inherit;
    kept.replication = row.replication;
    kept.is_super = row.is_super;
}

std::shared_ptr<Role> make_role(RoleRow row) {
    // Consumes only `row.node`; the call below reads the other members, which are still whole.
    auto role = std::make_shared<Role>(header_of(std::move(row.node)));
    take_role_fields(*role, row);
    return role;
}

}  // namespace velk::tree::instance::role
