#pragma once
// The privileges tab of a role: the rows of "role-privs", the operator's
// choices (database, role of the membership tree, recursive, public) and
// the filter. Each reply is decoded, named and lower-cased once when it is
// taken; the kept rows are found again only when a filter, the rows or the
// public switch change. Owned by the role node; GUI thread only.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "agent/view_reply.h"
#include "info_rows/filter_table.h"
#include "json/value.h"
#include "net/socket_address.h"
#include "tree/instance/maps.h"
#include "tree/instance/role/role_oid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::role::privileges {

inline constexpr std::size_t kColumns = 7;
inline constexpr std::string_view kRolePrivs = "role-privs";

// One row of "role-privs". The three names are not read: they are the role
// OIDs named once when the reply is taken. The same record holds the
// column filters, in its seven texts.
struct Privilege {
    std::uint64_t grantee = 0;  // 0: PUBLIC
    std::string schema;
    std::string obj_type;
    std::string obj_name;
    std::uint64_t owner = 0;
    std::string privs;
    std::uint64_t grantor = 0;
    std::string grantee_name;
    std::string owner_name;
    std::string grantor_name;

    // The displayed texts with their column keys, in column order.
    std::array<info_rows::Cell, kColumns> columns() const;
    // The editable texts in the same order (the filter boxes).
    std::array<std::string*, kColumns> texts();
    bool operator==(const Privilege&) const = default;
};

// All seven keys required; the OIDs must be unsigned integers, the texts
// read anything else as empty; or the array of the seven values.
json::Result<Privilege> read_privilege(const json::Value& value);

// The whole reply body: the envelope (a non-zero code's error is its output
// as it stands), then "output" as a list of rows; one bad row fails all.
json::Result<std::vector<Privilege>> decode_role_privs(std::string_view body);

// Every filter text a case-insensitive substring of its column's text.
bool privileges_row_matches(const Privilege& row, const Privilege& filter);

struct RolePrivileges {
    // First, beside the role's own link before it: a database list applied
    // again checks these two of every role of the instance.
    DatabaseMapLink all_dbs;
    std::string dbname;     // the database of the connection block
    std::string role_name;  // the own role's name, for naming OIDs
    std::string rolename;   // the role whose privileges are listed; sent
    Privilege filters;
    std::vector<Privilege> list;
    std::optional<agent::PendingRequest> promise_privileges;
    // Why the last status-200 reply did not read; shown alone until the
    // next request.
    std::optional<std::string> error;
    // None until the role list binds the instance's: every role of a list
    // of thousands has this state, and an Agent of its own each is costly.
    agent::AgentHandle agent;
    net::AddressCell addr = net::make_address();
    RoleMapsLink all_users_and_roles;
    std::uint64_t role_oid = 0;
    std::uint64_t selected_oid = 0;
    bool recursive = false;
    bool show_public = false;

    // Made once per taken reply: the lower case of each row's columns.
    std::vector<std::array<std::string, kColumns>> lowered;
    info_rows::FilterTableCache kept_rows;
};

// "role-privs" for `rolename`, `dbname` and `recursive`, replacing the
// request outstanding; a kept failure goes with it.
void request_role_privs(RolePrivileges& p);

// Names the OIDs of `rows` and lower-cases their columns into `p`, which
// then holds them as its list.
void take_rows(RolePrivileges& p, std::vector<Privilege> rows);

// The model half of the table's poll: takes the reply when it is there. A
// failure is logged and kept (in the request or in `error`) until the next
// request; `list` changes only on success.
agent::ViewReply poll_privileges(RolePrivileges& p);

// The rows to draw: those matching the filters, PUBLIC ones only while the
// switch is on; found again only when one of those changed.
std::span<const std::uint32_t> kept_rows(RolePrivileges& p);

// Whether every filter text is empty.
bool filters_empty(const Privilege& filter);

}  // namespace velk::tree::instance::role::privileges

namespace velk::tree::instance::role {
using privileges::RolePrivileges;
}
