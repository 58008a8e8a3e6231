// The database's page: the view tabs and the view they select, and the
// "Databases" list. Everything is read from the nodes each frame; the only
// writes are the tab choice, the query handed to the plans form and the
// selections the links make.
#include "info_rows/info_rows.h"
#include "info_rows/language.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/database/space/panel.h"
#include "tree/instance/role/role_oid.h"
#include "tree/node_panel/header_actions.h"
#include "tree/node_panel/panel.h"
#include "tree/node_panel/scroll_area.h"
#include "tree/tree.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/text_input.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace velk::tree::instance::database {

namespace {

// Pairs a view with the language key of its caption.
struct TabLabel {
    DatabaseTab tab;
    std::string_view key;
};

// The array order is the order of the tabs on screen. Selection and ImGui ids use the enum value,
// not the position, so entries can be reordered freely, but a view without an entry has no tab to
// click.
constexpr std::array<TabLabel, 6> kTabs{{{DatabaseTab::Info, "info"},
                                         {DatabaseTab::Sql, "sql"},
                                         {DatabaseTab::Space, "space"},
                                         {DatabaseTab::Sessions, "sessions"},
                                         {DatabaseTab::Plans, "plans"},
                                         {DatabaseTab::Profiling, "profiling"}}};

// Cells are read-only single-line fields, so a value can be selected and
// copied; the buffer is never written with ReadOnly.
void read_only_field(const char* id, std::string_view text, std::string& scratch) {
    // At least as wide as its text, so the column fits to the text while the
    // field still fills a column the operator widened.
    const float need = ui::shown_line_width(text) + 2.0f * ImGui::GetStyle().FramePadding.x;
    // With 4 pixels of padding on each side, a text 80 pixels wide needs 88: in a column with 60
    // left the field is 88 wide, in one with 120 left it is 120.
    ImGui::SetNextItemWidth(std::max(need, ImGui::GetContentRegionAvail().x));
    ui::read_only_field(id, text, scratch);
}

// Nothing after the caption for an owner the indexes do not hold.
void owner_link(const RoleMapsLink& link, std::uint64_t oid, Tree& tree, int key) {
    if (RoleRef owner = find_owner(link, oid)) {
        const std::string name = owner->name();
        if (ui::link_label(name, key)) tree.select_node(NodeWeak(owner));
    }
}

// An absent optional value gives no row at all, while the counts are shown even when they are 0.
void info_rows_of(const DatabaseStats& s, const info_rows::Language& lang) {
    info_rows::info_row_str("db_size", s.db_size, lang);
    if (s.stats_age) info_rows::info_row_str("stats_age", *s.stats_age, lang);
    if (s.cache_eff) info_rows::info_row_str("cache_eff", *s.cache_eff, lang);
    if (s.commited) info_rows::info_row_str("commited", *s.commited, lang);
    info_rows::info_row_u64("conflicts", s.conflicts, lang);
    info_rows::info_row_u64("deadlocks", s.deadlocks, lang);
    info_rows::info_row_str("temp_files", s.temp_files, lang);
}

void info_view(Database& db, Tree& tree, const info_rows::Language& lang) {
    node_panel::ScrollArea area{"##database_info"};
    info_rows::info_row_u64("oid", db.oid(), lang);
    {
        ui::Group row;
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "owner"));
        // Looked up here as well as in owner_link, because SameLine may only be called when a link
        // follows; without one, the next item would land beside the caption.
        if (find_owner(db.role_maps, db.stats.owner)) {
            ImGui::SameLine();
            owner_link(db.role_maps, db.stats.owner, tree, 0);
        }
    }
    if (ImGui::CollapsingHeader(info_rows::tr_or_missing(lang, "info"), ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::Indent();
        info_rows_of(db.stats, lang);
        ImGui::Unindent();
    }
    ImGui::Separator();
    // Leaves out the caption too when there are no entries. The scroll area is closed by its
    // destructor on this path as well.
    if (db.special_settings.empty()) return;
    ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "special_settings"));
    const float row_height = ImGui::GetTextLineHeight();
    const role::OwnRole own{db.name(), db.oid()};
    int index = 0;
    for (const role::SpecialSettings& entry : db.special_settings) {
        // An empty text line, as a gap above each entry.
        ImGui::TextUnformatted("");
        // Mixes both oids into one id, a missing one counting as 0: database 5 and role 10 give
        // 5000015 ^ 10 = 5000005. Overflow merely wraps. The position is pushed as an id first, so
        // entries with equal oids still differ, while another entry at the same position does not
        // inherit the table state of the one before.
        const std::uint64_t salt = entry.db_oid.value_or(0) * 1000003u ^ entry.role_oid.value_or(0);
        ui::Id entry_id{index++};
        ui::Id oids_id{salt};
        if (entry.role_oid) {
            ui::Group row;
            ImGui::TextUnformatted("Role");
            ImGui::SameLine();
            role::role_oid_label(*entry.role_oid, own, tree, db.role_maps);
        }
        special_settings_table(entry.set_config, row_height);
    }
}

}  // namespace

// Users are searched before roles, so an oid held by both gives the user. The result is null when
// the maps are gone or neither holds the oid, and callers have to test for that.
RoleRef find_owner(const RoleMapsLink& link, std::uint64_t oid) {
    const RoleMapsCell maps = link.lock();
    if (!maps) return nullptr;
    if (auto u = maps->users.find(oid); u != maps->users.end()) return u->second;
    if (auto r = maps->roles.find(oid); r != maps->roles.end()) return r->second;
    return nullptr;
}

// `i` is a place among the children, not a row of the table. The child only supplies the oid; the
// database itself comes from the map. An index past the end or an oid the map lacks gives an empty
// row, which callers recognise by its null `db`.
DatabaseListRow database_list_row(const DatabaseTotal& total, const DatabaseMap& map, std::size_t i) {
    const NodeList& children = total.header().children;
    if (i >= children.size()) return {};
    const auto found = map.find(children[i]->oid());
    if (found == map.end()) return {};
    return {found->second, find_owner(total.all_us, found->second->stats.owner)};
}

// Gives the places of those children that the map also holds: children with oids 5, 7 and 9 and a
// map of 5 and 9 give {0, 2}. The returned span points into `total.listed`, so it holds only until
// the next rebuild.
std::span<const std::uint32_t> listed_databases(DatabaseTotal& total, const DatabaseMap& map) {
    const NodeList& children = total.header().children;
    DatabaseTotal::Listed& listed = total.listed;
    // The check compares addresses and sizes without visiting the elements, which keeps it cheap
    // enough for each frame.
    if (listed.children == children.data() && listed.count == children.size() && listed.map == &map &&
        listed.map_size == map.size())
        return listed.rows;
    // The old vector passes through the temporary and back, so its memory is reused once it has
    // been cleared.
    listed = {children.data(), children.size(), &map, map.size(), std::move(listed.rows)};
    listed.rows.clear();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (map.contains(children[i]->oid())) listed.rows.push_back(static_cast<std::uint32_t>(i));
    return listed.rows;
}

// Splits at the first '=' only, so "a=b=c" gives "a" and "b=c", and "a=" gives "a" with an empty
// value. A line without '=' becomes a name with no value. Both views point into `line`, which has
// to outlive them.
std::pair<std::string_view, std::string_view> split_setting(std::string_view line) {
    const auto at = line.find('=');
    if (at == std::string_view::npos) return {line, {}};
    return {line.substr(0, at), line.substr(at + 1)};
}

// Draws a name and value row for each line that contains '='; other lines are left out. The height
// is worked out for 1 to 12 rows: an empty list still gets one, 5 lines get 5, and 40 lines get 12
// and scroll.
void special_settings_table(const std::vector<std::string>& lines, float row_height) {
    // The lines that make rows, gathered into scratch kept across frames.
    static std::vector<std::uint32_t> shown;
    // The scratch is shared by all calls, so each call has to empty it before use. It holds
    // indexes into `lines`, not copies of the text.
    shown.clear();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find('=') != std::string::npos) shown.push_back(static_cast<std::uint32_t>(i));
    const ImGuiStyle& style = ImGui::GetStyle();
    // The cells are read-only fields, a frame high.
    const float cell = ui::row_pitch(row_height + style.FramePadding.y * 2.0f);
    // Short lists take their height; long ones scroll inside the table.
    const float visible = static_cast<float>(std::clamp<std::size_t>(shown.size(), 1, 12));
    // Scrolls sideways too: a long value stays whole instead of being cut at
    // the panel's edge.
    ui::Table table{"##special_settings", 2,
                    ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                        ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit,
                    ImVec2(0.0f, ui::rows_table_height(0.0f, static_cast<std::size_t>(visible), cell,
                                                                ui::sideways_bar_room("##special_settings"), FLT_MAX))};
    // ImGui returns false for a table that is wholly clipped, and no column or row may be
    // submitted then.
    if (!table) return;
    ImGui::TableSetupColumn("##setting", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##value", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    // The same padding on both sides that read_only_field adds, so a column fitted to its widest
    // text holds that field exactly.
    const float padding = 2.0f * style.FramePadding.x;
    // Measures all shown lines. The clipper below submits only the visible ones, so a long value
    // further down would otherwise not count towards the width.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const std::uint32_t i : shown) {
            const auto [name, value] = split_setting(lines[i]);
            cells.width(0, ui::shown_line_width(name) + padding);
            cells.width(1, ui::shown_line_width(value) + padding);
        }
    };
    const ui::FitColumns fit{ui::rows_key(lines.data(), lines.size()), every_row};
    // One buffer serves all cells, so its memory is reused from field to field.
    std::string scratch;
    ImGuiListClipper clipper;
    // The clipper works out positions from this fixed pitch, so each row below has to be started
    // with the same height.
    clipper.Begin(static_cast<int>(shown.size()), cell);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto [name, value] = split_setting(lines[shown[static_cast<std::size_t>(i)]]);
            ImGui::TableNextRow(0, cell);
            // The field ids "##name" and "##value" repeat in each row; the row number keeps them
            // apart.
            ui::Id row{i};
            ImGui::TableSetColumnIndex(0);
            read_only_field("##name", name, scratch);
            ImGui::TableSetColumnIndex(1);
            read_only_field("##value", value, scratch);
        }
    }
}

// Selects a view and sends what it needs on a click. Sessions and profiling are requested on each
// click, even on the tab already selected, while the SQL and plans views send nothing here.
void click_tab(Database& db, DatabaseTab clicked) {
    // Has to be set before refresh(), which chooses its request by the current tab.
    db.tab = clicked;
    switch (clicked) {
        case DatabaseTab::Info:
        case DatabaseTab::Space:
            // For these two views a click loads only while the header is not marked as opened;
            // after that it just switches the view.
            if (!db.header().opened) db.refresh();
            return;
        case DatabaseTab::Sessions: sessions::request_active_sessions(db.sessions); return;
        case DatabaseTab::Profiling: profiling::request_profiled_queries(db.profiling); return;
        case DatabaseTab::Sql:
        case DatabaseTab::Plans: return;
    }
}

// Moves a query left by the sessions view into the plans form and switches to that tab. Returns
// whether there was one.
bool take_explain_query(Database& db) {
    // Two levels are tested: the shared cell itself, then whether it holds a query.
    if (!db.explain_query || !*db.explain_query) return false;
    db.plans.form.sql_query = std::move(**db.explain_query);
    // Moving the string out leaves the optional engaged, so without this reset the next frame
    // would take the emptied text as a new query and switch the tab again.
    db.explain_query->reset();
    db.tab = DatabaseTab::Plans;
    return true;
}

void Database::show_side(Tree&, const info_rows::Language& lang) {
    bool first = true;
    for (const TabLabel& t : kTabs) {
        // Because this tab can be skipped, `first` records whether one has been drawn, rather than
        // relying on the loop position.
        if (t.tab == DatabaseTab::Sql && !has_console(*this)) continue;
        if (!first) ImGui::SameLine();
        first = false;
        const char* caption = info_rows::tr_or_missing(lang, t.key);
        ui::Id id{static_cast<int>(t.tab)};
        // A Selectable without a size fills the remaining width and would leave no room for the
        // tabs after it, so it gets the size of its caption.
        if (ImGui::Selectable(caption, tab == t.tab, 0, ImGui::CalcTextSize(caption))) click_tab(*this, t.tab);
    }
}

void Database::show(Tree& tree, const info_rows::Language& lang) {
    // Done before the switch, so a handed-over query shows the plans view in this same frame. One
    // set while the sessions view is being drawn below waits for the next call.
    take_explain_query(*this);
    switch (tab) {
        case DatabaseTab::Info: info_view(*this, tree, lang); return;
        case DatabaseTab::Sql: show_console(*this, tree, lang); return;
        case DatabaseTab::Space: show_database_space(*this, lang); return;
        case DatabaseTab::Sessions: show_sessions(*this, lang); return;
        case DatabaseTab::Plans: show_plans(*this, tree, lang); return;
        case DatabaseTab::Profiling: profiling::profiling_panel(profiling, lang); return;
    }
}

void DatabaseTotal::show_header(Tree&, const info_rows::Language& lang) {
    node_panel::run_first_show(*this);
    node_panel::show_total_header(*this, lang, true);
}

void DatabaseTotal::show(Tree& tree, const info_rows::Language& lang) {
    // Locked once and held to the end of the method, so the measuring pass, the rows and the index
    // work on the same map. Without a map neither the table nor the chart is drawn.
    const DatabaseMapCell map = all_dbs.lock();
    if (!map) return;
    const float row_height = ImGui::GetTextLineHeight();
    const std::span<const std::uint32_t> listed = listed_databases(*this, *map);
    const float pitch = ui::text_row_pitch();
    {
        // As tall as its rows, however many: the page scrolls past a long
        // list to the space chart under it.
        const float height =
            ui::rows_table_height(pitch, listed.size(), pitch, ui::sideways_bar_room("##databases"), FLT_MAX);
        // Sideways too: in a narrow page the columns keep their widths.
        ui::Table table{"##databases", 4,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                            ImGuiTableFlags_ScrollX,
                        ImVec2(0.0f, height), node_panel::list_table_inner_width("##databases")};
        if (table) {
            ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed, 100.0f);
            ImGui::TableSetupColumn("##oid", ImGuiTableColumnFlags_WidthFixed, 100.0f);
            ImGui::TableSetupColumn("##owner", ImGuiTableColumnFlags_WidthFixed, 100.0f);
            // Takes the width the other columns leave, so the measuring pass below gives no width
            // for comments.
            ImGui::TableSetupColumn("##comment", ImGuiTableColumnFlags_WidthStretch);
            const NodeList& rows = header().children;
            // Named from the map of databases, which may come after the
            // list: its size tells the rows apart too.
            const auto every_row = [&](ui::RowCells& cells) {
                // Goes through all listed rows, not just those on screen, so the column widths do
                // not jump while scrolling.
                for (const std::uint32_t i : listed) {
                    const DatabaseListRow line = database_list_row(*this, *map, i);
                    if (!line.db) continue;
                    cells.first_line(0, line.db->name());
                    // An unsigned 64-bit number has at most 20 digits, so the buffer is large
                    // enough. to_chars writes no terminating zero, hence the view with an explicit
                    // length.
                    char digits[24];
                    const auto end = std::to_chars(digits, digits + sizeof digits, line.db->oid()).ptr;
                    cells.text(1, std::string_view(digits, static_cast<std::size_t>(end - digits)));
                    if (line.owner) cells.first_line(2, line.owner->name());
                }
            };
            const ui::FitColumns fit{ui::rows_key(rows.data(), rows.size(), map->size()), every_row};
            // Drawn by hand because the columns were set up with "##" names, which ImGui hides;
            // TableHeadersRow would show empty captions.
            ImGui::TableNextRow(ImGuiTableRowFlags_Headers, row_height);
            int column = 0;
            for (std::string_view key : {"name", "oid", "owner", "comment"}) {
                ImGui::TableSetColumnIndex(column++);
                ui::cell_text(info_rows::tr_or_missing(lang, key));
            }
            // Remembers a clicked link until the rows are done. The selection then changes at most
            // once a frame, and not while the loop is still reading the nodes.
            NodeWeak clicked;
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(listed.size()), pitch);
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const DatabaseListRow line =
                        database_list_row(*this, *map, listed[static_cast<std::size_t>(i)]);
                    // Started before the check below, so a line without a database still takes up
                    // its height and the clipper's positions stay right.
                    ImGui::TableNextRow(0, pitch);
                    if (!line.db) continue;
                    ui::Id row{i};
                    ImGui::TableSetColumnIndex(0);
                    if (ui::link_label(line.db->name())) clicked = line.db;
                    ImGui::TableSetColumnIndex(1);
                    char digits[24];
                    const auto end = std::to_chars(digits, digits + sizeof digits, line.db->oid()).ptr;
                    ui::cell_text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
                    ImGui::TableSetColumnIndex(2);
                    // An owner that neither index holds leaves the cell empty.
                    if (line.owner && ui::link_label(line.owner->name(), 1)) clicked = line.owner;
                    ImGui::TableSetColumnIndex(3);
                    ui::cell_text(line.db->comment());
                }
            }
            if (!clicked.expired()) tree.select_node(clicked);
        }
    }
    // Outside the table's block, so the chart is drawn even when the table itself is clipped away.
    show_space_chart();
}

}  // namespace velk::tree::instance::database
