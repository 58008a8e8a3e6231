/*
 * Draws a scrolling table with filter boxes in its header, from a list of the row numbers the
 * filter lets through. `show_filter_table` handles the clear button first, then the header and its
 * boxes, then refreshes the cache and draws the rows in view from it. The source owns the rows and
 * the filter texts; the cache holds indices into those rows and a copy of the filter cells to
 * compare with. With `own_height` the cache is also refreshed before the header, as the outer
 * height depends on the number of kept rows.
 */
#include "info_rows/filter_table.h"

#include "info_rows/info_rows.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

namespace velk::info_rows {

bool FilterTableCache::refresh(const FilterTableSource& source) {
    source.filter_cells(scratch_);
    const bool same = valid_ && rows_ == source.rows_address() && row_count_ == source.row_count() &&
                      scratch_ == filter_;
    if (same) return false;
    // With the rows unchanged, only the filter can differ here. Two letters typed in two frames
    // over the same 500 rows add 2; a new address, a new count or an invalidated cache adds
    // nothing.
    if (valid_ && rows_ == source.rows_address() && row_count_ == source.row_count()) ++filter_changes_;
    filter_.swap(scratch_);
    rows_ = source.rows_address();
    row_count_ = source.row_count();
    kept_.clear();
    // Indices are added in rising order, so kept rows stay in the source's order: if rows 1 and 4
    // of five match, the list is {1, 4}.
    for (std::size_t r = 0; r < row_count_; ++r)
        if (source.row_matches(r)) kept_.push_back(static_cast<std::uint32_t>(r));
    valid_ = true;
    return true;
}

// The ID is hashed with the ID stack as it stands, so call this before the table is begun; inside
// it the same text gives another ID.
float filter_table_header_height(const char* str_id) {
    return filter_table_header_height(ImGui::TableFindByID(ImGui::GetID(str_id)));
}

float filter_table_header_height(const ImGuiTable* last) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetTextLineHeight();
    // A caption over its filter box, or two lines where no column has a box.
    const float stacked = line + style.ItemSpacing.y + ImGui::GetFrameHeight();
    // With a line of 13, a spacing of 4 and a frame height of 19, `stacked` is 36, against 26 for
    // two bare lines.
    const float header = std::max(2.0f * line, ui::row_pitch(stacked));
    // As drawn last frame where that is more: the header is the table's
    // first row, and a taller style or font shows there first.
    return last != nullptr ? std::max(header, last->LastFirstRowHeight) : header;
}

void show_filter_table(FilterTableSource& source, FilterTableCache& cache, const Language& lang,
                       FilterTableArea area) {
    constexpr const char* kTableId = "##filter_table";
    const float line = ImGui::GetTextLineHeight();

    if (clear_filters_button(lang, source.any_filter_set())) source.clear_filters();

    const std::size_t columns = source.column_count();
    // ImGui asserts on a table without columns; the button above is still drawn.
    if (columns == 0) return;
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX | ImGuiTableFlags_Resizable |
                                       ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                       ImGuiTableFlags_SizingFixedFit;
    // For a scrolling table, zero means the room left in the window.
    ImVec2 outer(0.0f, 0.0f);
    if (area == FilterTableArea::own_height) {
        // Counted before the header is drawn: a key typed this frame resizes
        // the table in the next one, while the body below follows at once.
        cache.refresh(source);
        outer.y = ui::rows_table_height(filter_table_header_height(kTableId), cache.kept().size(),
                                        ui::text_row_pitch(), ui::sideways_bar_room(kTableId),
                                        ImGui::GetWindowHeight() * 0.8f);
    }
    ui::Table table{kTableId, static_cast<int>(columns), kFlags, outer};
    if (!table) return;
    for (std::size_t c = 0; c < columns; ++c) {
        ui::Id id{static_cast<int>(c)};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    }
    // ImGui wants this before the first row; it keeps the header in view while the body scrolls.
    ImGui::TableSetupScrollFreeze(0, 1);
    // Every row of the list, not only those a filter keeps: a filter then
    // changes no width.
    const auto every_row = [&](ui::RowCells& out) {
        std::vector<std::string> texts;
        for (std::size_t r = 0; r < source.row_count(); ++r) {
            source.row_cells(r, texts);
            for (std::size_t c = 0; c < texts.size(); ++c) out.text(static_cast<int>(c), texts[c]);
        }
    };
    const ui::FitColumns fit{ui::rows_key(source.rows_address(), source.row_count()), every_row};

    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 2.0f * line);
    for (std::size_t c = 0; c < columns; ++c) {
        ImGui::TableSetColumnIndex(static_cast<int>(c));
        // Every filter box is labelled "##filter", so the column index gives each its own ImGui
        // ID.
        ui::Id id{static_cast<int>(c)};
        tr_label_edit(source.column_key(c), lang, source.filter_box(c));
    }

    // After the header, so a key typed this frame already filters this frame.
    cache.refresh(source);
    const auto kept = cache.kept();
    ui::first_row_after_filter_change(cache.filter_changes());
    std::vector<std::string>& cells = cache.row_texts();
    const bool selectable = source.rows_selectable();
    std::optional<std::size_t> clicked;
    ImGuiListClipper clipper;
    const float pitch = ui::text_row_pitch();
    // Each row must be exactly `pitch` high, since the clipper works out the rows in view from it:
    // at a pitch of 20, a body 400 high asks for the texts of about 20 rows, however many are
    // kept.
    clipper.Begin(static_cast<int>(kept.size()), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::size_t row = kept[static_cast<std::size_t>(i)];
            ImGui::TableNextRow(0, pitch);
            ui::Id row_id{i};
            source.row_cells(row, cells);
            for (std::size_t c = 0; c < columns; ++c) {
                ImGui::TableSetColumnIndex(static_cast<int>(c));
                if (selectable && c == 0) {
                    // The selectable moves the cursor on, so it is put back to draw the first
                    // cell's text over it.
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    if (ImGui::Selectable("##row", source.row_selected(row),
                                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                                          ImVec2(0.0f, line)))
                        clicked = row;
                    ImGui::SetCursorScreenPos(at);
                }
                // A row with fewer texts than columns gets blank cells at its end.
                ui::cell_text(c < cells.size() ? std::string_view(cells[c]) : std::string_view());
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped)) source.cell_hovered(row, c);
            }
        }
    }
    // Held back until the loop is done, so a handler that changes the rows cannot disturb the
    // drawing.
    if (clicked) source.row_clicked(*clicked);
}

}  // namespace velk::info_rows
