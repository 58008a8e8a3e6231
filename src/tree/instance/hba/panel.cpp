/*
 * Draws the tab that lists an instance's client-authentication rules. show_hba takes the reply
 * first, draws the request's mark or error, then the button that clears the filter, and hands over
 * to hba_table. There the filter fields in the header write straight into the panel's filter, the
 * panel picks the matching rows, and a clipper draws those in view.
 */
#include "tree/instance/hba/panel.h"

#include "info_rows/info_rows.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::tree::instance::hba {

namespace {

constexpr int kColumns = 8;
// The captions follow the order of the panel's cells, since one column number is used for caption,
// filter field and cell.
constexpr std::string_view kKeys[kColumns] = {"type",   "database", "user",    "address",
                                              "netmask", "method",  "options", "error"};

}  // namespace

void show_hba(HbaPanel& panel, const info_rows::Language& lang) {
    using State = agent::ViewReply::State;
    // Polling comes before any drawing, so rules that arrive in this frame are also shown in it.
    const agent::ViewReply reply = poll_hba(panel);
    // A kept transport or HTTP failure stands alone on the tab until the
    // next request; only in the frame it arrives do the rules follow.
    if (reply.state == State::Failed) {
        ui::request_mark(ui::RequestMark::Failed, reply.name, reply.detail);
        return;
    }
    if (reply.state == State::Pending) ui::request_mark(ui::RequestMark::Pending, reply.name, {});
    if (reply.state == State::HttpFailed) {
        // Only a view of the body is passed on; `reply` owns the text and outlives the call.
        const std::optional<std::string_view> body =
            reply.body ? std::optional<std::string_view>(*reply.body) : std::nullopt;
        ui::request_mark(ui::RequestMark::HttpFailed, reply.name, reply.detail, body);
    }
    if (panel.decode_error) ui::request_mark(ui::RequestMark::Failed, kPreset, *panel.decode_error);

    // A default record empties all filter texts at once. Doing it before the table lets the fields
    // and rows follow in the same frame.
    if (info_rows::clear_filters_button(lang, !panel.filter.empty())) panel.filter = HbaConfig{};
    const float line = ImGui::GetTextLineHeight();
    ui::Child area{"##hba_area", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
    hba_table(panel, line, lang);
}

void hba_table(HbaPanel& panel, float line_height, const info_rows::Language& lang) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                                       ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
    // As wide as its columns: the surrounding area scrolls sideways.
    ui::Table table{"##hba_table", kColumns, kFlags, ImVec2(ui::fitted_table_width("##hba_table"), 0.0f)};
    // Without an open table none of the ImGui table calls below may run.
    if (!table) return;
    for (int c = 0; c < kColumns; ++c) {
        // All columns share one label, so the pushed number is what tells their ids apart.
        ui::Id id{c};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed);
    }
    // No column is frozen, but the first row is: captions and filter fields stay in view while the
    // rules scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    const auto& cells = panel.cells();
    // Every rule, not only those the filter keeps.
    const auto every_row = [&](ui::RowCells& out) {
        for (const auto& row : cells)
            for (int c = 0; c < kColumns; ++c) out.text(c, row[static_cast<std::size_t>(c)]);
    };
    // Measuring all rules keeps the widths from jumping while a filter is typed and rows come and
    // go.
    const ui::FitColumns fit{ui::rows_key(cells.data(), cells.size()), every_row};

    HbaConfig& f = panel.filter;
    // These point into the panel's filter, so an edit needs no copying back. The order is that of
    // `kKeys`, and list columns edit their *_filter texts.
    std::string* boxes[kColumns] = {&f.ty,      &f.database_filter, &f.user_name_filter, &f.address,
                                    &f.netmask, &f.auth_method,     &f.options_filter,   &f.error};
    // Two lines high, as each header cell stacks a caption and a field.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 2.0f * line_height);
    for (int c = 0; c < kColumns; ++c) {
        ImGui::TableSetColumnIndex(c);
        ui::Id id{c};
        ui::Group stack;
        info_rows::tr_label_edit(kKeys[c], lang, boxes[c]);
    }

    // After the header, so a key typed this frame already filters this frame.
    const auto chosen = panel.chosen_rows();
    ui::first_row_after_filter_change(panel.filter_changes());
    ImGuiListClipper clipper;
    const float pitch = ui::row_pitch(line_height);
    // With a given pitch the clipper computes positions instead of measuring, so each row below
    // must have this same height or scrolling would drift.
    clipper.Begin(static_cast<int>(chosen.size()), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::TableNextRow(0, pitch);
            // `i` counts chosen rows, not rules: if `chosen` is {2, 5}, i = 1 draws cells[5].
            const auto& row = cells[chosen[static_cast<std::size_t>(i)]];
            for (int c = 0; c < kColumns; ++c) {
                ImGui::TableSetColumnIndex(c);
                ui::cell_text(row[static_cast<std::size_t>(c)]);
            }
        }
    }
}

}  // namespace velk::tree::instance::hba
