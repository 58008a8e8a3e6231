/*
 * Draws an instance's space tab and sends the requests its clicks ask for. Each frame,
 * show_instance_space draws the strip of sub-tabs and then the body that inst.space names; a click
 * stores its choice before anything is sent, so the body drawn later in that frame already follows
 * it. Sending does not wait: the bloat replies are picked up by polls in show_instance_bloat,
 * database by database, while the freezing requests go into slots of the instance itself. The
 * functions use inst.space and inst.db_map without a check, so both must be set before any call.
 */
#include "tree/instance/space/space_tab.h"

#include "tree/instance/database/database.h"
#include "tree/instance/database/space/panel.h"
#include "tree/instance/instance.h"
#include "tree/instance/space/inst_space.h"
#include "tree/space/chart.h"
#include "tree/tree.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace velk::tree::instance {

namespace {

namespace dbspace = database::space;

constexpr std::uint8_t kOverview = 0;
constexpr std::uint8_t kBloating = 1;
constexpr std::uint8_t kFreezing = 2;
// The bloat switch: tables are 0.
constexpr std::uint8_t kIndexes = 1;

// Strip or switch of selectable labels bound to `field`; the value clicked
// in this frame, if any.
template <std::size_t N>
std::optional<std::uint8_t> choices(const std::array<std::string_view, N>& keys, std::uint8_t field,
                                    const info_rows::Language& lang) {
    // Since `field` is a copy, the strip keeps marking the old choice during the frame of the
    // click and marks the new one from the next frame. Empty means no click, which differs from a
    // click on value 0.
    std::optional<std::uint8_t> clicked;
    for (std::size_t i = 0; i < N; ++i) {
        if (i) ImGui::SameLine();
        const auto value = static_cast<std::uint8_t>(i);
        if (dbspace::space_choice(info_rows::tr_or_missing(lang, keys[i]), field == value, static_cast<int>(i)))
            clicked = value;
    }
    return clicked;
}

// Runs `send` once per database that has an agent, with a connection string of its own that `send`
// may consume. Null map entries and databases without an agent are skipped, so one of them never
// stops the requests of the rest.
template <class Send>
void each_database(Instance& inst, Send send) {
    for (const auto& [oid, db] : *inst.db_map) {
        if (!db) continue;
        // The stored name: an unapplied edit only relabels the link.
        agent::ConnStr conn = agent::ConnStr::from_address(inst.own_addr, db->header().info.stored().name);
        const agent::AgentHandle& agent = db->header().agent;
        if (!agent) continue;
        send(*db, agent, std::move(conn));
    }
}

void request_all_table_lists(Instance& inst) {
    each_database(inst, [](database::Database& db, const agent::AgentHandle& agent, agent::ConnStr conn) {
        dbspace::bloat::tables::request_bloat_table_list(db.space.bloat.tables, agent, std::move(conn));
    });
}

void request_all_index_lists(Instance& inst) {
    each_database(inst, [](database::Database& db, const agent::AgentHandle& agent, agent::ConnStr conn) {
        dbspace::bloat::indexes::request_bloat_index_list(db.space.bloat.indexes, agent, std::move(conn));
    });
}

}  // namespace

void request_all_bloat_lists(Instance& inst) {
    each_database(inst, [](database::Database& db, const agent::AgentHandle& agent, agent::ConnStr conn) {
        // The first request takes a copy because the second one moves `conn` away; swapping only
        // the arguments would leave the later request with a moved-from string.
        dbspace::bloat::tables::request_bloat_table_list(db.space.bloat.tables, agent, conn);
        dbspace::bloat::indexes::request_bloat_index_list(db.space.bloat.indexes, agent, std::move(conn));
    });
}

void request_frozen_settings(Instance& inst, agent::ConnStr conn_str) {
    InstanceSpace& s = *inst.space;
    s.avail_xids.reset();
    s.frozen_settings.clear();
    s.frozen_settings_failure.reset();
    s.avail_xids_failure.reset();
    s.vacuum_failure.reset();
    s.db_horizons_failure.reset();
    s.vacuum_list.clear();
    s.db_horizons.clear();
    const agent::AgentHandle& agent = inst.header().agent;
    // The emptying above comes before this test, so an instance without an agent shows no figures
    // instead of keeping old ones.
    if (!agent) return;
    const std::string host = inst.addr() ? inst.addr()->host : std::string();
    agent->send_preset(conn_str.host, agent::PresetRequest{std::string(kFrozenSettingsPreset), conn_str},
                       s.frozen_settings_request);
    agent->send_preset(host, agent::PresetRequest{std::string(kAvailXidsPreset), conn_str}, s.avail_xids_request);
    agent->send_preset(host, agent::PresetRequest{std::string(kVacuumPreset), conn_str}, s.vacuum_request);
    // `conn_str` is given up here, in its last use. A further preset has to be sent before this
    // one, or it would get a moved-from string.
    agent->send_preset(host, agent::PresetRequest{std::string(kDbHorizonsPreset), std::move(conn_str)},
                       s.db_horizons_request);
}

void click_instance_space_tab(Instance& inst, std::uint8_t tab) {
    inst.space->tab = tab;
    switch (tab) {
        case kOverview: request_inst_space(inst, space_conn_str(inst)); return;
        case kBloating: request_all_bloat_lists(inst); return;
        case kFreezing: request_frozen_settings(inst, space_conn_str(inst)); return;
        default: return;
    }
}

// Sends just the chosen list, while a click on the bloating sub-tab sends both. Any value other
// than kIndexes means tables, the same test show_instance_bloat makes, so the list requested is
// the list drawn.
void click_instance_bloat_view(Instance& inst, std::uint8_t view) {
    inst.space->bloat_view = view;
    if (view == kIndexes)
        request_all_index_lists(inst);
    else
        request_all_table_lists(inst);
}

void instance_space_tabs(Instance& inst, const info_rows::Language& lang) {
    // A key's position is the value stored in `tab`, so the order must match the constants: the
    // third key gives 2, which is kFreezing.
    static constexpr std::array<std::string_view, 3> kKeys{"space_tab_overview", "space_tab_bloating",
                                                           "space_tab_freezing"};
    if (const auto clicked = choices(kKeys, inst.space->tab, lang)) click_instance_space_tab(inst, *clicked);
}

// Only picks which chart is drawn and sends nothing; the overview's request goes out with a click
// on its sub-tab.
void space_overview_switch(InstanceSpace& space, const info_rows::Language& lang) {
    static constexpr std::array<std::string_view, 2> kKeys{"db_list", "tbs"};
    if (const auto clicked = choices(kKeys, space.overview_view, lang)) space.overview_view = *clicked;
}

void instance_bloat_switch(Instance& inst, const info_rows::Language& lang) {
    static constexpr std::array<std::string_view, 2> kKeys{"tables", "indexes"};
    if (const auto clicked = choices(kKeys, inst.space->bloat_view, lang)) click_instance_bloat_view(inst, *clicked);
}

void show_instance_bloat(Instance& inst, Tree& tree, const info_rows::Language& lang) {
    {
        ui::Group row;
        instance_bloat_switch(inst, lang);
    }
    ImGui::TextUnformatted("");
    const bool indexes = inst.space->bloat_view == kIndexes;
    const ImGuiStyle& style = ImGui::GetStyle();
    NodeWeak chosen;
    for (const auto& [oid, db] : *inst.db_map) {
        if (!db) continue;
        dbspace::bloat::BloatLists& lists = db->space.bloat;
        // Polling comes before the row count and the visibility test, so a reply is taken even for
        // a database that is empty or scrolled out of view. The list not chosen is left unpolled
        // until its view is shown.
        if (indexes) {
            dbspace::show_list_status(dbspace::bloat::indexes::poll_bloat_indexes(lists.indexes));
        } else {
            const agent::AgentHandle& agent = db->header().agent;
            dbspace::bloat::tables::poll_bloat_tables(lists.tables,
                                                      agent ? agent->repaint_ctx : std::nullopt);
        }
        const std::size_t rows = indexes ? lists.indexes.cells.rows() : lists.tables.cells.rows();
        if (rows == 0) continue;
        // A database out of view leaves a gap as high as its link and
        // table, so the scroll range stays and nothing of it is laid out.
        const float link = ImGui::GetFontSize();
        // The ids pushed in this block must equal those pushed before the table below, in the same
        // order. ImGui hashes an id with the stack above it, so a different scope would ask about
        // another table.
        float bar = 0.0f;
        {
            // As the table, drawn in its database's scope, will count it.
            ui::Id scope{"bloat_"};
            ui::Id node{db->header().node_id.oid};
            bar = ui::sideways_bar_room(indexes ? dbspace::bloat::indexes::kTableId : dbspace::bloat::tables::kTableId);
        }
        // The link and one spacing come off the height left before the table is sized. With a font
        // size of 16, a spacing of 4 and 420 left, the table is offered 400; if it comes out at
        // 180, the whole block is 16 + 4 + 180 = 200 high.
        const float table =
            dbspace::cell_table_height(rows, ImGui::GetContentRegionAvail().y - link - style.ItemSpacing.y, bar);
        const float height = link + style.ItemSpacing.y + table;
        if (!ImGui::IsRectVisible(ImVec2(ImGui::GetContentRegionAvail().x, height))) {
            ImGui::Dummy(ImVec2(0.0f, height));
            continue;
        }
        ui::Id scope{"bloat_"};
        // Every database draws its table under the same table id, so the oid in the scope is what
        // keeps their ImGui states apart.
        ui::Id node{db->header().node_id.oid};
        // The label follows an edit in progress; the requests do not.
        if (ui::link_label(db->name())) chosen = db;
        if (indexes)
            dbspace::bloat::indexes::bloat_indexes_table(lists.indexes, lang);
        else
            dbspace::bloat::tables::bloat_tables_table(lists.tables, lang);
    }
    // Selecting waits until the walk over db_map is over, so nothing select_node does can disturb
    // the iteration or the lists still to be drawn.
    if (!chosen.expired()) tree.select_node(chosen);
}

void show_instance_space(Instance& inst, Tree& tree, const info_rows::Language& lang) {
    InstanceSpace& s = *inst.space;
    {
        ui::Group row;
        instance_space_tabs(inst, lang);
    }
    ImGui::TextUnformatted("");
    // Read after the strip is drawn, so a click takes effect at once. The overview is the default
    // branch and also catches a value outside the three constants.
    switch (s.tab) {
        case kFreezing: show_frozen_settings(s, tree, *inst.db_map, lang); return;
        case kBloating: show_instance_bloat(inst, tree, lang); return;
        default: break;
    }
    {
        ui::Group row;
        space_overview_switch(s, lang);
    }
    ImGui::TextUnformatted("");
    if (s.overview_view == 0)
        tree::space::space_chart_ui(inst.header());
    else
        tree::space::space_chart_chunk_ui(s.tbs_chunk);
}

}  // namespace velk::tree::instance
