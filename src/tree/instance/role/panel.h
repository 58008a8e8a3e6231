#pragma once
// The role's page (its tab strip, the read-only info view and the
// privileges layout) and the "Users" and "Roles" lists. Drawing only; what
// a click does is the model's (`Role::reload`, `request_role_privs`,
// `Tree::select_node`). GUI thread only, inside an ImGui frame.
#include "info_rows/language.h"
#include "tree/instance/role/role.h"

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance::role {

// "Info" and "Privileges"; every click on "Privileges" sends "role-privs".
void role_tabs(RoleTab& tab, RolePrivileges& privileges, const info_rows::Language& lang);

// Attributes, validity, connection limit, memberships, databases and
// special settings as the server reported them; nothing here is editable,
// since nothing could be sent.
void show_role_info(Role& role, Tree& tree, const info_rows::Language& lang, float line_height);

// The side panel (database chooser, role tree) beside the privileges table.
void show_role_privileges(Role& role, Tree& tree, const info_rows::Language& lang);

}  // namespace velk::tree::instance::role
