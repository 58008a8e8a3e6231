#pragma once
// A role of an instance: at once the record of a "role-list" row and the
// tree node shown under "Users" or "Roles". Its children are the roles it is
// a member of, nodes that stand elsewhere in the tree, so the tree walks do
// not follow them. The instance lends it its address cell, its Agent and weak
// links to its indexes. GUI thread only.
#include "agent/pending_request.h"
#include "json/value.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/maps.h"
#include "tree/node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree::instance::role {

// {"oid": n}: one database of a role, and the parameters of "role-info".
struct OidField {
    std::uint64_t oid = 0;
    bool operator==(const OidField&) const = default;
};

// One configuration entry of a role, per database when `db_oid` is set.
struct SpecialSettings {
    std::optional<std::uint64_t> db_oid;
    std::optional<std::uint64_t> role_oid;
    std::vector<std::string> set_config;  // "name=value"
    bool operator==(const SpecialSettings&) const = default;
};

// Object ("set_config" also as "setconfig") or array of the three values.
// The oids accept a non-negative integer or null; a "set_config" that is no
// array is an empty list and its non-string elements are left out.
json::Result<SpecialSettings> read_special_settings(const json::Value& value);

enum class RoleTab : std::uint8_t { Info, Privileges };

class Role : public Node {
public:
    explicit Role(NodeHeader&& header) : Node(std::move(header)) {}

    bool owns_children() const override { return false; }

    // "role-info" for this oid, into `info_request`.
    void fetch() override;
    // "role-info", and "role-privs" while the privileges tab is selected.
    void reload() override;
    // Reloads and opens this role and the roles it is a member of, each
    // once however the memberships loop.
    void expand_all() override;
    // Takes the "role-info" reply and marks its state in the header row.
    void poll_panel() override;
    void show_side(Tree& tree, const info_rows::Language& lang) override;
    void show(Tree& tree, const info_rows::Language& lang) override;
    std::string debug_text() const override { return header().debug_text(); }

    // In the order a list applied again reads and writes them: an instance
    // holds thousands of roles, each met once per apply, so what one pass
    // touches lies together and takes fewer cache lines. The role list
    // takes the row's values (up to `db_list`); the database list checks
    // both links to the databases and the privileges' database name, which
    // open the privileges state.
    std::vector<std::uint64_t> member_of;
    std::int64_t conn_limit = 0;
    bool can_login = false;
    bool bypass_rls = false;
    bool create_db = false;
    bool create_role = false;
    bool inherit = false;
    bool replication = false;
    bool is_super = false;
    RoleTab tab = RoleTab::Info;
    std::string valid_until;
    std::vector<SpecialSettings> special_settings;
    std::vector<OidField> db_list;
    RoleMapsLink all_users_and_roles;
    DatabaseMapLink all_dbs;
    RolePrivileges role_privileges;
    std::optional<agent::PendingRequest> info_request;
    // Why the last status-200 "role-info" reply did not read; shown until
    // the next fetch.
    std::optional<std::string> info_error;
};

// One role object. The lists and the validity never fail the record (a
// wrong form reads as empty); the connection limit and the flags do.
json::Result<std::shared_ptr<Role>> read_role(const json::Value& value);

// The same object read into plain values: an instance's role list holds
// thousands, most of them roles it already has nodes for.
struct RoleRow {
    NodeRow node;
    std::vector<std::uint64_t> member_of;
    std::string valid_until;
    std::vector<SpecialSettings> special_settings;
    std::vector<OidField> db_list;
    std::int64_t conn_limit = 0;
    bool can_login = false;
    bool bypass_rls = false;
    bool create_db = false;
    bool create_role = false;
    bool inherit = false;
    bool replication = false;
    bool is_super = false;
};
json::Result<RoleRow> read_role_row(const json::Value& value);
// The same into a default row that the caller holds, such as the next one
// of a list: a row read aside and then moved in cost a third of reading it.
// On failure the row may hold part of the record.
std::optional<json::Error> read_role_row_into(const json::Value& value, RoleRow& row);
// The row's attributes and lists (not its identity or record) into `role`.
void take_role_fields(Role& role, RoleRow& row);
// A node of the row, not yet bound to an instance.
std::shared_ptr<Role> make_role(RoleRow row);

// The "Users" and "Roles" groups of an instance.
class RolesTotal : public Node {
public:
    explicit RolesTotal(NodeHeader&& header) : Node(std::move(header)) {}

    // Glyph and name only: the list sends and polls nothing.
    void show_header(Tree& tree, const info_rows::Language& lang) override;
    // Name links, OIDs and stored comments of the group's roles.
    void show(Tree& tree, const info_rows::Language& lang) override;
};

// The model half of the header poll: takes the "role-info" reply. Success
// merges the attributes, lists, validity and connection limit (the name,
// header, children, tab and privileges state stay); a failure changes
// nothing and stays reported until the next fetch.
agent::ViewReply poll_info(Role& role);

// The role-info reply body: the envelope, then "output" read as a role.
json::Result<std::shared_ptr<Role>> decode_role_info(std::string_view body);

}  // namespace velk::tree::instance::role
