#pragma once
// The privileges tab's side panel (database chooser, membership tree and
// switches) and its central panel, the privileges table. Drawing only;
// every choice lands in the role's RolePrivileges and, but "Public", sends
// "role-privs" at once. GUI thread only, inside an ImGui frame.
#include "info_rows/language.h"
#include "tree/instance/role/role.h"

#include <span>

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance::role::privileges {

void privileges_side_panel(Role& role, const info_rows::Language& lang);
void privileges_database_list(std::span<const OidField> db_list, const DatabaseMapLink& all_dbs, RolePrivileges& p,
                              const info_rows::Language& lang);
void privilege_tree_view(Role& role, const info_rows::Language& lang);
void privileges_central_panel(Role& role, Tree& tree, const info_rows::Language& lang);

// The request's mark, the "Clear Filters" button and the table.
void show_privileges(RolePrivileges& p, OwnRole own, Tree& tree, const RoleMapsLink& maps,
                     const info_rows::Language& lang);

}  // namespace velk::tree::instance::role::privileges
