#pragma once
// The drawing of a database's space tab: the sub-tab strip, the bloat
// switch, the two bloat tables, the horizons' strip and table. Each view
// first takes its list's reply, draws the request's mark where the view
// begins, then only the visible rows of its table. GUI thread only.
#include "info_rows/language.h"
#include "net/repaint.h"
#include "tree/instance/database/space/database_space.h"

#include <span>
#include <string_view>

namespace velk::tree::instance::database {
// The space tab as the database panel shows it.
void show_database_space(Database& db, const info_rows::Language& lang);
}  // namespace velk::tree::instance::database

namespace velk::tree::instance::database::space {

// One selectable label of a tab strip or switch, as wide as its caption and
// told apart by `key`; true in the frame it is clicked.
bool space_choice(const char* caption, bool selected, int key);

void database_space_tabs(Database& db, const info_rows::Language& lang);
void database_bloat_switch(DatabaseSpace& space, const info_rows::Language& lang);

// A striped, resizable table of `cells` under the captions of `keys`, its
// columns as wide as their widest cell (measured once per reply), drawing
// only the rows in view; at least 200 points high once the rows overflow.
void show_cell_table(const char* id, std::span<const std::string_view> keys, CellTable& cells,
                     const info_rows::Language& lang);
// The height `show_cell_table` gives `rows` rows with `avail` points left
// below the cursor: a view of many tables leaves that gap for one out of view.
float cell_table_height(std::size_t rows, float avail, float bar);

// The request's mark: spinner, or the "err" icon with its hover text.
void show_list_status(const ListStatus& status);

}  // namespace velk::tree::instance::database::space

namespace velk::tree::instance::database::space::bloat::indexes {
// A kept transport or HTTP failure shows its icon alone; a decode failure
// its icon above the last rows.
void show_bloat_indexes(IndexBloatList& list, const info_rows::Language& lang);
// The rows alone, for a view that takes the reply itself.
void bloat_indexes_table(IndexBloatList& list, const info_rows::Language& lang);
inline constexpr char kTableId[] = "##bloat_indexes";
}  // namespace velk::tree::instance::database::space::bloat::indexes

namespace velk::tree::instance::database::space::bloat::tables {
// Takes the list's reply and draws its mark.
void poll_bloat_tables(TableBloatList& list, const std::optional<net::RepaintContext>& repaint);
// Every failure shows its icon above the last rows.
void show_bloat_tables(TableBloatList& list, const info_rows::Language& lang,
                       const std::optional<net::RepaintContext>& repaint);
void bloat_tables_table(TableBloatList& list, const info_rows::Language& lang);
inline constexpr char kTableId[] = "##bloat_tables";
}  // namespace velk::tree::instance::database::space::bloat::tables

namespace velk::tree::instance::database::space::frozen {
// "Max Horizon" once a reply had rows; "Available XIDs for Active Backends"
// once something fills it.
void frozen_horizons_summary(const TableHorizons& state, const info_rows::Language& lang);
// The header row shows also for an empty list; a kept transport or HTTP
// failure shows its icon alone.
void show_frozen_horizons_tables(TableHorizons& state, const info_rows::Language& lang,
                                 const std::optional<net::RepaintContext>& repaint);
}  // namespace velk::tree::instance::database::space::frozen
