// The host panel: the tab strip, the host record (shown or edited), the
// space chart and the table of the host's instances.
#include "tree/host/host.h"

#include "info_rows/info_rows.h"
#include "tree/node_panel/panel.h"
#include "tree/node_panel/scroll_area.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/text_input.h"
#include "info_rows/language.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace velk::tree::host {

namespace {

using info_rows::tr_or_missing;

// The label is drawn as separate text, so `id` should start with "##" to keep ImGui from showing
// it beside the input as well.
void edit_row(const info_rows::Language& lang, std::string_view key, const char* id, std::string& value) {
    ImGui::AlignTextToFramePadding();
    info_rows::tr_label(key, lang);
    ImGui::SameLine();
    // Stretches the input to the right edge. It holds for the next item only, so it must stay
    // directly before the input.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ui::input_text(id, value);
}

void record_section(const info_rows::Language& lang, const HostInfo& record) {
    // ImGui takes the ID from "###" onwards, so the section stays open or closed when the
    // translated title changes.
    const std::string title = fmt::format("{}###host_record", info_rows::tr(lang.texts, "info").value_or("info"));
    if (!ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    info_rows::info_row_str("dns_name", record.dns_name, lang);
    info_rows::info_row_port(record.port, lang);
    info_rows::info_row_str("os", record.os, lang);
}

// Typing writes straight into `record`, so the caller passes the edit copy and not the stored
// record.
void record_editor(const info_rows::Language& lang, HostInfo& record) {
    edit_row(lang, "dns_name", "##dns_name", record.dns_name);
    info_rows::port_edit_row(record.port, lang);
    edit_row(lang, "os", "##os", record.os);
}

void instance_table(Tree& tree, const NodeList& children, const info_rows::Language& lang) {
    // Sideways too: in a narrow page the columns keep their widths.
    const ImGuiTableFlags flags =
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX | ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable;
    // All the rows, the page scrolls past a long list; never under 200 points.
    const float pitch = ui::text_row_pitch();
    const float height =
        std::max(ui::kLeastScrollingTableHeight, ui::rows_table_height(pitch, children.size(), pitch,
                                                                          ui::sideways_bar_room("##host_instances"), FLT_MAX));
    // With ScrollX on, ImGui needs an explicit inner width for the stretch column to have a width
    // to fill.
    ui::Table table("##host_instances", 4, flags, {0.0f, height},
                    node_panel::list_table_inner_width("##host_instances"));
    if (!table) return;
    // Keeps the header row in view while the list scrolls; it has to be set before the first row
    // is begun.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##oid", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##comment", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("##rest", ImGuiTableColumnFlags_WidthStretch);
    // Gives the same texts as the drawing loop, but for the whole list and not just the rows in
    // view. Columns 0 to 2 must match the cells drawn below.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const NodeRef& child : children) {
            cells.first_line(0, child->name());
            const fmt::format_int oid(child->oid());
            cells.text(1, {oid.data(), oid.size()});
            cells.text(2, child->comment());
        }
    };
    const ui::FitColumns fit{ui::rows_key(children.data(), children.size()), every_row};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    node_panel::child_table_header_with_comment(lang);

    // A shared reference, not a pointer into the list: the node stays alive even if selecting or
    // refreshing it replaces `children`.
    NodeRef clicked;
    ImGuiListClipper clipper;
    // The clipper places rows by multiplication: at a pitch of 20, row 500 starts 10000 points
    // below row 0. Each row must therefore be exactly `pitch` high, which the one-line cells and
    // the minimum height below provide.
    clipper.Begin(static_cast<int>(children.size()), pitch);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const NodeRef& child = children[static_cast<std::size_t>(row)];
            // The node's address tells rows apart, so instances with equal names do not share an
            // ID.
            ui::Id id{child.get()};
            ImGui::TableNextRow(0, pitch);
            ImGui::TableSetColumnIndex(0);
            // The name is outside text: drawn as it is, never part of an ID.
            if (ui::link_label(child->name())) clicked = child;
            ImGui::TableSetColumnIndex(1);
            const fmt::format_int oid(child->oid());
            ui::cell_text({oid.data(), oid.size()});
            ImGui::TableSetColumnIndex(2);
            ui::cell_text(child->comment());
        }
    }
    // After drawing, so the list is not walked while it may change.
    if (clicked) {
        tree.select_node(clicked);
        clicked->refresh();
    }
}

}  // namespace

void Host::show_side(Tree&, const info_rows::Language& lang) {
    const std::string info_tab = fmt::format("{}###host_tab_info", tr_or_missing(lang, "info"));
    const std::string space_tab = fmt::format("{}###host_tab_space", tr_or_missing(lang, "space"));
    bool clicked = false;
    // The size is that of the visible text, without the "###" part. Without a width the first tab
    // would take the rest of the line and leave no room for the second.
    if (ImGui::Selectable(info_tab.c_str(), tab == HostTab::Info, 0, ImGui::CalcTextSize(info_tab.c_str(), nullptr, true))) {
        tab = HostTab::Info;
        clicked = true;
    }
    ImGui::SameLine();
    if (ImGui::Selectable(space_tab.c_str(), tab == HostTab::Space, 0,
                          ImGui::CalcTextSize(space_tab.c_str(), nullptr, true))) {
        tab = HostTab::Space;
        clicked = true;
    }
    // Runs after `tab` has its new value, and also when the tab already shown is clicked again,
    // which makes such a click a reload.
    if (clicked) refresh();
}

void Host::show(Tree& tree, const info_rows::Language& lang) {
    if (tab == HostTab::Space) {
        show_space_chart();
        return;
    }
    // During an edit the rows work on the edit copy, so the stored record does not change with
    // each key typed.
    if (header_.info.is_editing())
        record_editor(lang, info.edit());
    else
        record_section(lang, info.stored());
    ImGui::TextUnformatted("");
    node_panel::ScrollArea area{"##host_instances_area"};
    instance_table(tree, header_.children, lang);
}

}  // namespace velk::tree::host
