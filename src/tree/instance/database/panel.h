#pragma once
// The model steps of the database page and the pieces of it that other
// panels draw too. GUI thread only.
#include "tree/instance/database/database.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::tree::instance::database {

// A tab click: selects the tab, then sends what that tab asks for (the
// info and space tabs only while the row is collapsed).
void click_tab(Database& db, DatabaseTab clicked);

// A query handed over by the sessions view goes into the plans form and
// opens the plans tab; true when one was taken.
bool take_explain_query(Database& db);

// "search_path=sales, public" gives "search_path" and "sales, public"; a
// line without "=" is no setting.
std::pair<std::string_view, std::string_view> split_setting(std::string_view line);

// Two columns of read-only fields, one row per line that holds "=".
void special_settings_table(const std::vector<std::string>& lines, float row_height);

// The owner's role node, users first, while the instance's indexes hold it.
RoleRef find_owner(const RoleMapsLink& maps, std::uint64_t owner);

// Row `i` of the "Databases" table: the child's node as the database index
// holds it and its owner; no database for a child the index lacks.
struct DatabaseListRow {
    DatabaseRef db;
    RoleRef owner;
};
DatabaseListRow database_list_row(const DatabaseTotal& total, const DatabaseMap& map, std::size_t i);
// The rows of that table: the places of the children the index holds, in
// their order. A child it lacks gets no row.
std::span<const std::uint32_t> listed_databases(DatabaseTotal& total, const DatabaseMap& map);

// The views that other panels fill in.
bool has_console(const Database& db);
void show_console(Database& db, Tree& tree, const info_rows::Language& lang);
void show_plans(Database& db, Tree& tree, const info_rows::Language& lang);
void show_sessions(Database& db, const info_rows::Language& lang);

}  // namespace velk::tree::instance::database
