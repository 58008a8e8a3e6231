/*
 * Polls and draws the instance's available XIDs, running vacuums and database horizons. Each poll
 * function hands its request, its failure slot and a decoder to the shared poll_list, and the
 * decoder writes the result into InstanceSpace, from which the drawing functions read. A request
 * still held in its slot means the figure is running or has failed, so the horizons table is drawn
 * only once that slot is empty. Clicks on a database name are collected while rows are drawn and
 * acted on afterwards.
 */
#include "tree/instance/database/database.h"
#include "tree/instance/database/space/panel.h"
#include "tree/instance/space/space_tab.h"
#include "tree/tree.h"
#include "info_rows/info_rows.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>

namespace velk::tree::instance {

namespace {

namespace dbspace = database::space;

// Decodes into `out` only on success, so a failed reply leaves the figure
// as the send left it.
template <class T, class Decode>
agent::BodyDecoder into(T& out, Decode decode) {
    // The target is captured by reference and the decode function by copy, so the field written to
    // must outlive the decoder. Returning nullopt reports success; an error is returned before the
    // target is touched.
    return [&out, decode](std::string_view body) -> std::optional<json::Error> {
        auto value = decode(body);
        if (!value) return std::move(value.error());
        out = std::move(*value);
        return std::nullopt;
    };
}

const std::optional<net::RepaintContext>& repaint_of(const InstanceSpace& space) {
    // Static because the function returns a reference: without an agent there is no stored context
    // to refer to, and a local one would be gone on return.
    static const std::optional<net::RepaintContext> none;
    return space.agent ? space.agent->repaint_ctx : none;
}

}  // namespace

dbspace::ListStatus poll_available_xids(InstanceSpace& space) {
    // A borrowed pointer, null when the space has no agent; space.agent keeps the ownership. The
    // lambda captures this pointer and not the space.
    agent::Agent* agent = space.agent.get();
    return dbspace::poll_list(space.avail_xids_request, space.avail_xids_failure,
                              {kSpaceTarget, "velk::agent", kAvailXidsType, "get_available_xids"}, repaint_of(space),
                              into(space.avail_xids, [agent](std::string_view body) {
                                  return decode_available_xids(agent, body);
                              }));
}

// Works as poll_available_xids does, with its own request and failure slots, so the state of one
// never stands in for the other.
dbspace::ListStatus poll_vacuum_list(InstanceSpace& space) {
    agent::Agent* agent = space.agent.get();
    return dbspace::poll_list(space.vacuum_request, space.vacuum_failure,
                              {kSpaceTarget, "velk::agent", kVacuumListType, "get_vacuum"}, repaint_of(space),
                              into(space.vacuum_list, [agent](std::string_view body) {
                                  return decode_vacuum_list(agent, body);
                              }));
}

// Polled from show_frozen_db_horizons and not from poll_space_xids, so its mark appears above its
// own table.
dbspace::ListStatus poll_db_horizons(InstanceSpace& space) {
    agent::Agent* agent = space.agent.get();
    return dbspace::poll_list(space.db_horizons_request, space.db_horizons_failure,
                              {kSpaceTarget, "velk::agent", kDbHorizonsType, "get_frozen_xid_db_horizon"},
                              repaint_of(space), into(space.db_horizons, [agent](std::string_view body) {
                                  return decode_db_horizons(agent, body);
                              }));
}

void poll_space_xids(InstanceSpace& space) {
    // Each request on its own: a kept failure of the first must not hold
    // back the vacuums' reply, which would otherwise wait unseen.
    const dbspace::ListStatus xids = poll_available_xids(space);
    // Both polls run before either status is drawn, because the spacing between the marks depends
    // on both results.
    const dbspace::ListStatus vacuums = poll_vacuum_list(space);
    dbspace::show_list_status(xids);
    // The marks share a line only when there are two. If the XIDs show a mark and the vacuums have
    // None, a SameLine here would pull whatever is drawn next up beside the first mark.
    if (xids.mark != ui::RequestMark::None && vacuums.mark != ui::RequestMark::None) ImGui::SameLine();
    dbspace::show_list_status(vacuums);
}

void available_xids_rows(const AvailableXids& xids, const info_rows::Language& lang) {
    info_rows::info_row_u32("pid", xids.pid, lang);
    info_rows::info_row_str("src", xids.src, lang);
    info_rows::info_row_u64("active_horizon", xids.active_horizon, lang);
    info_rows::info_row_u32("available_xids", xids.available_xids, lang);
}

// Draws a row for each value the agent sent. The three helpers skip an empty optional, so a vacuum
// with just pid and phase set gives two rows and no blank ones. A value of 0 is present and is
// still shown.
void vacuum_progress_rows(const VacuumMonitoring& v, const info_rows::Language& lang) {
    auto u64 = [&](std::string_view key, const std::optional<std::uint64_t>& value) {
        if (value) info_rows::info_row_u64(key, *value, lang);
    };
    auto str = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value) info_rows::info_row_str(key, *value, lang);
    };
    auto f32 = [&](std::string_view key, const std::optional<float>& value) {
        if (value) info_rows::info_row_f32(key, *value, lang);
    };
    u64("db_oid", v.db_oid);
    str("duration", v.duration);
    u64("index_vacuum_count", v.index_vacuum_count);
    str("mode", v.mode);
    str("phase", v.phase);
    info_rows::info_row_u64("pid", v.pid, lang);
    str("scanned", v.scanned);
    f32("scanned_pct", v.scanned_pct);
    str("table_oid", v.table_oid);
    str("table_size", v.table_size);
    str("total_size", v.total_size);
    str("vacuumed", v.vacuumed);
    f32("vacuumed_pct", v.vacuumed_pct);
    str("wait_event", v.wait_event);
    f32("work_mem_usage", v.work_mem_usage);
}

void vacuum_monitoring_section(const std::vector<VacuumMonitoring>& list, const info_rows::Language& lang) {
    // Puts the groups in an ID scope of their own, so a pid used as a label cannot clash with the
    // same text elsewhere in the window.
    ui::Id section{"vacuum_groups"};
    for (const VacuumMonitoring& v : list) {
        // format_int holds the digits in its own buffer, so it has to be a named variable: the
        // group below takes pointers into it.
        const fmt::format_int pid(v.pid);
        // Open or closed is remembered per pid.
        ui::TreeNodeKey group(pid.c_str(), ImGuiTreeNodeFlags_DefaultOpen, {pid.data(), pid.size()});
        if (group) vacuum_progress_rows(v, lang);
    }
}

// Draws the data rows of the table opened by show_frozen_db_horizons, which must still be current.
// The clipper limits the work to rows in view: with 1000 rows and 40 to 60 visible, about those
// twenty are submitted and the rest is just scroll height.
void frozen_xid_table_body(const std::vector<FrozenHorizonDB>& rows, const DatabaseMap& databases, Tree& tree) {
    const float h = ImGui::GetTextLineHeight();
    NodeWeak chosen;
    ImGuiListClipper clipper;
    // The clipper and TableNextRow must use the same pitch. The clipper works out row positions
    // from it, so a different real height would make the list drift while scrolling.
    const float pitch = ui::row_pitch(h);
    clipper.Begin(static_cast<int>(rows.size()), pitch);
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            const FrozenHorizonDB& row = rows[static_cast<std::size_t>(r)];
            ImGui::TableNextRow(0, pitch);
            ImGui::TableSetColumnIndex(0);
            const auto found = databases.find(row.db_oid);
            // An oid missing from the map and an entry holding null are treated alike: the number
            // is shown, without a link.
            if (found != databases.end() && found->second) {
                if (ui::link_label(found->second->name(), r)) chosen = found->second;
            } else {
                ui::text(fmt::format_int(row.db_oid).c_str());
            }
            ImGui::TableSetColumnIndex(1);
            ui::text(fmt::format_int(row.current_xid).c_str());
            ImGui::TableSetColumnIndex(2);
            ui::text(fmt::format_int(row.datfrozenxid).c_str());
            ImGui::TableSetColumnIndex(3);
            ui::text(fmt::format_int(row.horizon).c_str());
        }
    }
    // Selecting takes the node again, so only once the rows are done.
    if (!chosen.expired()) tree.select_node(chosen);
}

void show_frozen_db_horizons(InstanceSpace& space, Tree& tree, const DatabaseMap& databases,
                             const info_rows::Language& lang) {
    dbspace::show_list_status(poll_db_horizons(space));
    // While the request runs or keeps its failure, its mark stands alone.
    if (space.db_horizons_request) return;
    static constexpr std::array<std::string_view, 4> kKeys{"database", "current_xid", "frozen_xid", "horizon"};
    const float h = ImGui::GetTextLineHeight();
    // The height depends on the row count, the space left below the cursor and the room for a
    // sideways scroll bar, so the figure must be taken here, just before the table is placed.
    const float height = dbspace::cell_table_height(space.db_horizons.size(), ImGui::GetContentRegionAvail().y,
                                                    ui::sideways_bar_room("##db_horizons"));
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                                       ImGuiTableFlags_SizingFixedFit;
    ui::Table table{"##db_horizons", static_cast<int>(kKeys.size()), kFlags, ImVec2(0.0f, height)};
    if (!table) return;
    for (std::size_t c = 0; c < kKeys.size(); ++c) {
        // The columns share the label "##column"; the index pushed as an ID keeps them apart.
        ui::Id column{static_cast<int>(c)};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    }
    // Freezes no columns and one row, so the captions stay in view while the rows scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    // Measures the column texts over the full list, not just the rows the clipper draws, so widths
    // do not jump while scrolling. It must produce the same texts as frozen_xid_table_body. The
    // key below includes the size of the database map, so going from 0 to 3 known databases
    // triggers a new measurement as numbers turn into names.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const FrozenHorizonDB& row : space.db_horizons) {
            const auto found = databases.find(row.db_oid);
            if (found != databases.end() && found->second)
                cells.first_line(0, found->second->name());
            else
                cells.text(0, fmt::format_int(row.db_oid).c_str());
            cells.text(1, fmt::format_int(row.current_xid).c_str());
            cells.text(2, fmt::format_int(row.datfrozenxid).c_str());
            cells.text(3, fmt::format_int(row.horizon).c_str());
        }
    };
    // Named from the map of databases, which may come after the list.
    const ui::FitColumns fit{ui::rows_key(space.db_horizons.data(), space.db_horizons.size(), databases.size()),
                             every_row};
    // The caption row must be submitted first, as the frozen row is the table's top one.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, h);
    for (std::size_t c = 0; c < kKeys.size(); ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        ui::cell_text(info_rows::tr_or_missing(lang, kKeys[c]));
    }
    frozen_xid_table_body(space.db_horizons, databases, tree);
}

}  // namespace velk::tree::instance
