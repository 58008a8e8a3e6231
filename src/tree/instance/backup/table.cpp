// The backup table: one row per backup of the last list, in the agent's
// order, the chosen backup highlighted. Cell texts were made when the list
// was taken, and only the rows in view are built.
#include "tree/instance/backup/decode.h"
#include "tree/instance/backup/panel.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace velk::tree::instance::backup {

namespace {

using info_rows::tr_or_missing;

constexpr std::array<std::string_view, 10> kColumns{"identifier", "parent",    "kind",       "status",   "size",
                                                    "compressed_size", "start_lsn", "start_time", "end_time", "comment"};

float row_height() { return ImGui::GetTextLineHeight(); }

// The parent identifier as a link of its own: a click on it picks the
// parent and never reaches the row under it.
void parent_link(const std::string& parent, std::optional<std::string>& selected_backup) {
    const bool is_selected = selected_backup && *selected_backup == parent;
    // Outside text never goes into the label: it is drawn over the item.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::Selectable("##parent", is_selected, 0, ImVec2(ui::cell_text_width(parent), 0.0f)) && !is_selected)
        selected_backup = parent;
    ImGui::SetCursorScreenPos(at);
    ui::cell_text(parent);
}

}  // namespace

void backup_table_header(const info_rows::Language& lang) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, row_height());
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        ui::cell_text(tr_or_missing(lang, kColumns[c]));
    }
}

namespace {

// What the row below shows in each column, for the fit over every row.
void backup_row_cells(const BackupFile& b, const BackupRowTexts& texts, const info_rows::Language& lang,
                      ui::RowCells& cells) {
    cells.text(0, b.identifier);
    if (b.parent) cells.text(1, *b.parent);
    cells.text(2, texts.kind);
    cells.text(3, tr_or_missing(lang, backup_status_key(b.status)));
    cells.text(4, texts.size);
    cells.text(5, texts.compressed_size);
    cells.text(6, b.start_lsn);
    cells.text(7, b.start_time);
    cells.text(8, b.end_time);
    cells.text(9, b.comment);
}

// Returns whether the row was clicked (or activated from the keyboard).
bool backup_table_row(const BackupFile& b, const BackupRowTexts& texts, std::optional<std::string>& selected_backup,
                      const info_rows::Language& lang) {
    const bool is_selected = selected_backup && *selected_backup == b.identifier;
    ImGui::TableNextRow(0, row_height());

    ImGui::TableSetColumnIndex(0);
    // The row's one clickable item spans every column; the cells are plain
    // labels over it, and it lets the parent link drawn later take the hover.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked =
        ImGui::Selectable("##row", is_selected,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0.0f, row_height()));
    ImGui::SetCursorScreenPos(at);
    ui::cell_text(b.identifier);

    ImGui::TableSetColumnIndex(1);
    if (b.parent) parent_link(*b.parent, selected_backup);

    ImGui::TableSetColumnIndex(2);
    ui::cell_text(texts.kind);

    ImGui::TableSetColumnIndex(3);
    ui::cell_text(tr_or_missing(lang, backup_status_key(b.status)));
    if (b.status.type == BackupStatus::Type::Error && ImGui::IsItemHovered()) {
        ui::Tooltip tip;
        ui::text(b.status.error);
    }

    ImGui::TableSetColumnIndex(4);
    ui::cell_text(texts.size);
    ImGui::TableSetColumnIndex(5);
    ui::cell_text(texts.compressed_size);
    ImGui::TableSetColumnIndex(6);
    ui::cell_text(b.start_lsn);
    ImGui::TableSetColumnIndex(7);
    ui::cell_text(b.start_time);
    ImGui::TableSetColumnIndex(8);
    ui::cell_text(b.end_time);
    ImGui::TableSetColumnIndex(9);
    ui::cell_text(b.comment);
    return clicked;
}

}  // namespace

void backup_table_body(const BackupFile& backup, const BackupRowTexts& texts,
                       std::optional<std::string>& selected_backup, const info_rows::Language& lang) {
    if (backup_table_row(backup, texts, selected_backup, lang)) selected_backup = backup.identifier;
}

void show_backup_table(BackupPanel& panel, const info_rows::Language& lang) {
    if (panel.backups.empty()) return;
    const float line = row_height();
    const float pitch = ui::row_pitch(line);
    // As tall as the rows, but once it has to scroll, the height left and
    // never less than 200 points.
    const float height = ui::rows_table_height(pitch, panel.backups.size(), pitch, ui::sideways_bar_room("##backups"),
                                               ImGui::GetContentRegionAvail().y);

    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY |
                                       ImGuiTableFlags_ScrollX | ImGuiTableFlags_SizingFixedFit;
    ui::Table table{"##backups", static_cast<int>(kColumns.size()), kFlags, ImVec2(0.0f, height)};
    if (!table) return;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        ui::Id id{static_cast<int>(c)};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    // The status column shows the language's texts in its rows.
    constexpr std::uint64_t kTranslated = std::uint64_t{1} << 3;
    // Texts made with the list; a list set some other way gets them per row.
    const bool texts_ready = panel.backup_texts.size() == panel.backups.size();
    const auto every_row = [&](ui::RowCells& cells) {
        for (std::size_t i = 0; i < panel.backups.size(); ++i) {
            const BackupFile& b = panel.backups[i];
            backup_row_cells(b, texts_ready ? panel.backup_texts[i] : backup_row_texts(b), lang, cells);
        }
    };
    const ui::FitColumns fit{ui::rows_key(panel.backups.data(), panel.backups.size()), every_row, 0, kTranslated};
    backup_table_header(lang);

    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(panel.backups.size()), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto index = static_cast<std::size_t>(i);
            ui::Id id{i};
            const BackupFile& b = panel.backups[index];
            if (texts_ready)
                backup_table_body(b, panel.backup_texts[index], panel.selected_backup, lang);
            else
                backup_table_body(b, backup_row_texts(b), panel.selected_backup, lang);
        }
    }
}

}  // namespace velk::tree::instance::backup
