/*
 * Draws the space section of a database: the tab strip, the bloat switch, the request status and
 * the lists. Each list is polled as it is drawn, so a reply that decodes shows its rows in the
 * same frame. The three lists share one table routine, which takes column keys and preformatted
 * cells and knows nothing of the records behind them. Clicks go to the functions that store the
 * choice and send the requests.
 */
#include "tree/instance/database/space/panel.h"

#include "info_rows/info_rows.h"
#include "tree/instance/database/database.h"
#include "tree/space/chart.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <vector>

namespace velk::tree::instance::database::space {

namespace {

// Compares the field with the value to decide the highlight and reports a click. The field is left
// unchanged; storing the choice is up to the caller.
template <class Value>
bool selectable_value(const char* caption, Value& field, Value value, int key) {
    return space_choice(caption, field == value, key);
}

// The keys follow the order in which `add_cells` adds a row. The array takes its size from
// `kColumns`, so a surplus key fails to compile, while a missing one becomes an empty key.
constexpr std::array<std::string_view, bloat::indexes::kColumns> kIndexKeys{
    "schema", "table", "index", "real_size", "fill_factor", "extra_pct", "extra_size", "bloat_pct", "bloat_size"};
constexpr std::array<std::string_view, bloat::tables::kColumns> kTableKeys{"schema", "table", "oid", "bloat",
                                                                           "wasted"};
constexpr std::array<std::string_view, frozen::kColumns> kHorizonKeys{"name", "frozen_xid", "horizon", "maint_count",
                                                                      "since_last"};

}  // namespace

bool space_choice(const char* caption, bool selected, int key) {
    ui::Id id{key};
    // Sized to its caption, since a selectable of zero width would fill the rest of the line and
    // leave no room for the next choice.
    return ImGui::Selectable(caption, selected, 0, ImGui::CalcTextSize(caption));
}

void show_list_status(const ListStatus& status) {
    if (status.mark == ui::RequestMark::None) return;
    // The body is passed as a view into `status`, which outlives the call.
    ui::request_mark(status.mark, status.name, status.detail,
                     status.body ? std::optional<std::string_view>(*status.body) : std::nullopt);
}

float cell_table_height(std::size_t rows, float avail, float bar) {
    // The header is one line, as high as a row.
    const float row = ui::text_row_pitch();
    return ui::rows_table_height(row, rows, row, bar, avail);
}

// Draws any cell table with a fixed header row. Widths are measured over the whole list, while
// only the rows in view are drawn.
void show_cell_table(const char* id, std::span<const std::string_view> keys, CellTable& cells,
                     const info_rows::Language& lang) {
    // The smaller count keeps both `keys[c]` and the cell lookup within range if the two disagree.
    // Zero columns must stop here, as ImGui does not accept such a table.
    const std::size_t columns = std::min(keys.size(), cells.columns());
    if (columns == 0) return;
    const std::size_t rows = cells.rows();
    const float h = ImGui::GetTextLineHeight();
    const float row = ui::row_pitch(h);
    // Worked out before the table opens, while the available space is still that of the
    // surrounding window.
    const float height = cell_table_height(rows, ImGui::GetContentRegionAvail().y, ui::sideways_bar_room(id));
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                                       ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit;
    ui::Table table{id, static_cast<int>(columns), kFlags, ImVec2(0.0f, height)};
    if (!table) return;
    for (std::size_t c = 0; c < columns; ++c) {
        ui::Id column{static_cast<int>(c)};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed);
    }
    // Keeps no column and one row in place, so the header stays visible while the list scrolls
    // down. ImGui needs this before the first row is begun.
    ImGui::TableSetupScrollFreeze(0, 1);
    // A table is often first drawn before its reply, and a later reply may
    // be wider: the fit sizes the columns for every reply, to the widest
    // row of the whole list.
    const auto every_row = [&](ui::RowCells& out) {
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < columns; ++c) out.text(static_cast<int>(c), cells.cell(r, c));
    };
    const ui::FitColumns fit{ui::rows_key(&cells, rows, cells.version()), every_row};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, h);
    for (std::size_t c = 0; c < columns; ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        ui::header_label(info_rows::tr_or_missing(lang, keys[c]));
    }
    ImGuiListClipper clipper;
    // The clipper works out the visible range from this fixed height, so it has to be the height
    // given to each row below. With 10000 rows and 20 in view, only about those 20 are submitted.
    clipper.Begin(static_cast<int>(rows), row);
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            ImGui::TableNextRow(0, row);
            for (std::size_t c = 0; c < columns; ++c) {
                ImGui::TableSetColumnIndex(static_cast<int>(c));
                ui::cell_text(cells.cell(static_cast<std::size_t>(r), c));
            }
        }
    }
}

void database_space_tabs(Database& db, const info_rows::Language& lang) {
    constexpr std::array<std::pair<SpaceTab, std::string_view>, 3> kTabs{{{SpaceTab::Overview, "space_tab_overview"},
                                                                          {SpaceTab::Bloating, "space_tab_bloating"},
                                                                          {SpaceTab::Freezing, "space_tab_freezing"}}};
    // The click is acted on after the loop, so all three tabs are drawn against the same choice.
    // Acting at once on a click on the overview while freezing is chosen would leave no tab
    // highlighted in that frame.
    std::optional<SpaceTab> clicked;
    for (const auto& [tab, key] : kTabs) {
        // The first tab starts the line and the others continue it. A new first entry in `kTabs`
        // would need this test changed.
        if (tab != SpaceTab::Overview) ImGui::SameLine();
        if (selectable_value(info_rows::tr_or_missing(lang, key), db.space.tab, tab, static_cast<int>(tab)))
            clicked = tab;
    }
    if (clicked) click_space_tab(db, *clicked);
}

void database_bloat_switch(DatabaseSpace& space, const info_rows::Language& lang) {
    // Held back until both choices are drawn, as in the tab strip, so the highlight cannot change
    // halfway through.
    std::optional<BloatView> clicked;
    if (selectable_value(info_rows::tr_or_missing(lang, "tables"), space.bloat_view, BloatView::Tables, 0))
        clicked = BloatView::Tables;
    ImGui::SameLine();
    if (selectable_value(info_rows::tr_or_missing(lang, "indexes"), space.bloat_view, BloatView::Indexes, 1))
        clicked = BloatView::Indexes;
    if (clicked) click_bloat_view(space, *clicked);
}

}  // namespace velk::tree::instance::database::space

namespace velk::tree::instance::database::space::bloat::indexes {

void show_bloat_indexes(IndexBloatList& list, const info_rows::Language& lang) {
    const ListStatus status = poll_bloat_indexes(list);
    show_list_status(status);
    // The flag tells of a failure held before this frame. When a transport failure arrives, the
    // old table is drawn once more; from the next frame only the status remains, until a new
    // request.
    if (status.request_failed) return;
    bloat_indexes_table(list, lang);
}

void bloat_indexes_table(IndexBloatList& list, const info_rows::Language& lang) {
    // An empty list draws nothing at all, not even its header.
    if (list.cells.rows() == 0) return;
    show_cell_table(kTableId, kIndexKeys, list.cells, lang);
}

}  // namespace velk::tree::instance::database::space::bloat::indexes

namespace velk::tree::instance::database::space::bloat::tables {

// Polls and shows the status without drawing the table; the status is not returned, so callers
// cannot tell a failed request from it.
void poll_bloat_tables(TableBloatList& list, const std::optional<net::RepaintContext>& repaint) {
    show_list_status(poll_table_list(list, repaint));
}

void show_bloat_tables(TableBloatList& list, const info_rows::Language& lang,
                       const std::optional<net::RepaintContext>& repaint) {
    // Polled first, so a fresh reply is drawn at once. Unlike the index list, the old table stays
    // below the status even while the request holds a failure.
    poll_bloat_tables(list, repaint);
    bloat_tables_table(list, lang);
}

void bloat_tables_table(TableBloatList& list, const info_rows::Language& lang) {
    if (list.cells.rows() == 0) return;
    show_cell_table(kTableId, kTableKeys, list.cells, lang);
}

}  // namespace velk::tree::instance::database::space::bloat::tables

namespace velk::tree::instance::database::space::frozen {

void frozen_horizons_summary(const TableHorizons& state, const info_rows::Language& lang) {
    ui::Group row;
    if (state.max_horizon) info_rows::info_row_u64("max_horizon", *state.max_horizon, lang);
    if (state.available_xids) {
        // The divider is drawn only between two values; with `available_xids` alone the row starts
        // with it directly.
        if (state.max_horizon) {
            ImGui::SameLine();
            ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
            ImGui::SameLine();
        }
        info_rows::info_row_u64("available_xids", *state.available_xids, lang);
    }
}

void show_frozen_horizons_tables(TableHorizons& state, const info_rows::Language& lang,
                                 const std::optional<net::RepaintContext>& repaint) {
    const ListStatus status = poll_frozen_horizons(state, repaint);
    show_list_status(status);
    // As with the index list, a failure already held hides the table. A decode failure does not
    // set this flag, so its message appears above the old rows.
    if (status.request_failed) return;
    // No check for rows here: before the first reply the header is drawn over an empty list.
    show_cell_table("##frozen_horizons", kHorizonKeys, state.cells, lang);
}

}  // namespace velk::tree::instance::database::space::frozen

namespace velk::tree::instance::database {

// Draws the strip, then the chosen tab's content. Only the list on view is polled here; with the
// bloat tables showing, the index request is left untouched.
void show_database_space(Database& db, const info_rows::Language& lang) {
    space::DatabaseSpace& s = db.space;
    {
        ui::Group strip;
        space::database_space_tabs(db, lang);
    }
    ImGui::TextUnformatted("");
    const std::optional<net::RepaintContext> repaint = db.repaint_ctx();
    // Read after the strip is drawn, and `s` refers to the live state, so a click changes the
    // content in the same frame.
    switch (s.tab) {
        case space::SpaceTab::Bloating:
            {
                ui::Group strip;
                space::database_bloat_switch(s, lang);
            }
            // Also follows a click made on the switch just above, in this same frame.
            if (s.bloat_view == space::BloatView::Indexes)
                space::bloat::indexes::show_bloat_indexes(s.bloat.indexes, lang);
            else
                space::bloat::tables::show_bloat_tables(s.bloat.tables, lang, repaint);
            return;
        case space::SpaceTab::Freezing:
            // Drawn ahead of the poll below, so when a reply decodes, the table shows it at once
            // and the maximum follows in the next frame.
            space::frozen::frozen_horizons_summary(s.horizons, lang);
            ImGui::Separator();
            space::frozen::show_frozen_horizons_tables(s.horizons, lang, repaint);
            return;
        case space::SpaceTab::Overview: break;
    }
    // Reached only for the overview, as the other two tabs return. The chart needs just the node's
    // header and no list from this state.
    tree::space::space_chart_ui(db.header());
}

}  // namespace velk::tree::instance::database
