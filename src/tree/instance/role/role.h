#pragma once
// A role of an instance: at once the record of a "role-list" row and the
// tree node shown under "Users" or "Roles". Its children are the roles it is
// a member of, nodes that stand elsewhere in the tree, so the tree walks do
// not follow them. The instance lends it its address cell, its Agent and weak
// links to its indexes. GUI thread only.
#include "agent/pending_request.h"
#include "json/value.h"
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

// The state of a role's privileges tab: which role's privileges in which
// database, and the request for them.
struct RolePrivileges {
    std::string rolename;   // the role whose privileges are listed
    std::string role_name;  // the chosen role of the membership tree
    std::string dbname;
    std::uint64_t role_oid = 0;
    std::uint64_t selected_oid = 0;
    bool recursive = false;
    bool show_public = false;
    std::optional<agent::PendingRequest> request;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    net::AddressCell addr = net::make_address();
    DatabaseMapLink all_dbs;
    RoleMapsLink all_users_and_roles;
};

class Role : public Node {
public:
    explicit Role(NodeHeader&& header) : Node(std::move(header)) {}

    bool owns_children() const override { return false; }

    std::vector<std::uint64_t> member_of;
    std::string valid_until;
    std::vector<SpecialSettings> special_settings;
    std::vector<OidField> db_list;
    RolePrivileges role_privileges;
    std::optional<agent::PendingRequest> info_request;
    DatabaseMapLink all_dbs;
    RoleMapsLink all_users_and_roles;
    std::int64_t conn_limit = 0;
    bool can_login = false;
    bool bypass_rls = false;
    bool create_db = false;
    bool create_role = false;
    bool inherit = false;
    bool replication = false;
    bool is_super = false;
    RoleTab tab = RoleTab::Info;
};

// One role object. The lists and the validity never fail the record (a
// wrong form reads as empty); the connection limit and the flags do.
json::Result<std::shared_ptr<Role>> read_role(const json::Value& value);

// The "Users" and "Roles" groups of an instance.
class RolesTotal : public Node {
public:
    explicit RolesTotal(NodeHeader&& header) : Node(std::move(header)) {}
};

}  // namespace velk::tree::instance::role
