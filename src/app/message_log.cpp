#include "app/message_log.h"

#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <fmt/format.h>
#include <imgui.h>

#include <iterator>

namespace velk::app {

void show_message_log(const agent::Agent& agent, const info_rows::Language&) {
    const float pitch = ui::text_row_pitch();
    ui::Child area{"##message_log", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
    // Measured before this frame's rows: a view resting on the last row
    // follows the entries appended since.
    const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();

    // The faint colour on the first, third, ... row and the panel's own
    // background on the others: ImGui's row colours the other way round.
    const ImVec4 faint = ImGui::GetStyleColorVec4(ImGuiCol_TableRowBgAlt);
    ui::StyleColor odd{ImGuiCol_TableRowBg, faint};
    ui::StyleColor even{ImGuiCol_TableRowBgAlt, ImVec4{0, 0, 0, 0}};
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    if (ui::Table table{"##messages", 2, flags}) {
        // Without the Resizable flag a fixed column follows its content: a long code is never cut.
        ImGui::TableSetupColumn("##code", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("##text", ImGuiTableColumnFlags_WidthStretch);
        const auto& messages = agent.messages;
        // A long log shows its last rows: the code column fits every row.
        const auto every_row = [&](ui::RowCells& cells) {
            for (const agent::Message& m : messages) {
                char code[24];
                const auto end = fmt::format_to_n(code, sizeof code, "{}", m.code).out;
                cells.text(0, m.code == 0 ? std::string_view(info_rows::icon("ok"))
                                          : std::string_view(code, static_cast<std::size_t>(end - code)));
            }
        };
        const ui::FitColumns fit{ui::rows_key(&messages, messages.size()), every_row};
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(messages.size()), pitch);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const agent::Message& m = messages[static_cast<std::size_t>(i)];
                ImGui::TableNextRow(ImGuiTableRowFlags_None, pitch);
                ImGui::TableNextColumn();
                if (m.code == 0) {
                    ImGui::TextUnformatted(info_rows::icon("ok"));
                } else {
                    char code[24];
                    const auto end = fmt::format_to_n(code, sizeof code, "{}", m.code).out;
                    ImGui::TextUnformatted(code, end);
                }
                ImGui::TableNextColumn();
                // Rows are one line high: the first line shows, the whole text on hover.
                const std::string_view text = m.text;
                if (ui::first_line_label(text) && ImGui::IsItemHovered()) {
                    ui::Tooltip tip;
                    ui::text(text);
                }
            }
        }
    }
    if (at_bottom) ImGui::SetScrollHereY(1.0f);
}

}  // namespace velk::app
