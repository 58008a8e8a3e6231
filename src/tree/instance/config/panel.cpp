/*
 * Draws the config tab afresh in every frame from the panel's state. show_config polls first and
 * draws the toolbar before it asks for the rows, so a reply that arrives or a category picked in
 * this frame already counts. The table's header writes straight into the panel's filter and
 * switches, but after the rows were chosen, so such an edit takes effect in the next frame.
 * Widgets with fixed labels rely on the IDs pushed around them to stay distinct.
 */
#include "tree/instance/config/panel.h"

#include "info_rows/filter_table.h"
#include "info_rows/info_rows.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/whole_text.h"
#include "ui/text_input.h"

#include <imgui.h>

namespace velk::tree::instance::config {

namespace {

// The column order is repeated in config_table_body, in the width fitting and in the header's key
// and box arrays; a change here must be made in all of them.
constexpr int kColumns = 7;

// Covers the pending and HTTP failure states; the caller handles a plain failure and a decode
// error itself.
void draw_reply_mark(const agent::ViewReply& reply) {
    using State = agent::ViewReply::State;
    switch (reply.state) {
        case State::Pending: ui::request_mark(ui::RequestMark::Pending, reply.name, {}); break;
        case State::HttpFailed: {
            const std::optional<std::string_view> body =
                reply.body ? std::optional<std::string_view>(*reply.body) : std::nullopt;
            ui::request_mark(ui::RequestMark::HttpFailed, reply.name, reply.detail, body);
            break;
        }
        default: break;
    }
}

}  // namespace

ImU32 changed_value_colour() { return ImGui::GetColorU32(ImGuiCol_PlotHistogram); }

void show_config(ConfigPanel& panel, const info_rows::Language& lang) {
    const agent::ViewReply reply = poll_config(panel);
    // A kept transport or HTTP failure stands alone on the tab until the
    // next request; only in the frame it arrives does the table follow.
    if (reply.state == agent::ViewReply::State::Failed) {
        ui::request_mark(ui::RequestMark::Failed, reply.name, reply.detail);
        return;
    }
    draw_reply_mark(reply);
    if (panel.decode_error) ui::request_mark(ui::RequestMark::Failed, kPreset, *panel.decode_error);

    config_toolbar(panel, lang);
    const float line = ImGui::GetTextLineHeight();
    // The span views the panel's own list, so nothing may replace the settings between here and
    // the table.
    const auto rows = panel.chosen_rows();
    config_table(rows, panel.settings, panel.filter, panel.changed, line, lang, panel.generation(),
                 panel.filter_changes());
}

void config_toolbar(ConfigPanel& panel, const info_rows::Language& lang) {
    // The button is told whether there is anything to clear, which includes a category other than
    // "All".
    if (info_rows::clear_filters_button(lang, !nothing_filtered(panel))) clear_config_filters(panel);
    ImGui::SameLine();
    // In ImGui a tiny negative width stretches the item to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The preview is drawn through the combo's own text handling; a category
    // holding "##" cannot reach the ID because the label is fixed.
    ui::FaceCombo chooser{"##config_category", panel.category.c_str()};
    if (chooser) category_menu(panel.category, panel.settings);
}

void category_menu(std::string& category, const std::map<std::string, std::vector<ConfigSetting>>& settings) {
    int index = 0;
    auto entry = [&](std::string_view text) {
        // All entries share the label "##category", so the running index keeps their IDs apart:
        // "All" gets 0 and the first group 1.
        ui::Id id{index++};
        const bool selected = text == category;
        // An empty label with a fixed key; the server's text is drawn beside it.
        const ImVec2 pos = ImGui::GetCursorPos();
        if (ImGui::Selectable("##category", selected) && !selected) category = std::string(text);
        // Goes back to where the selectable began, so the text lies on top of it instead of below.
        ImGui::SetCursorPos(pos);
        ui::text(text);
    };
    entry(kAll);
    for (const auto& [key, list] : settings) entry(key);
}

// Expects the caller to have started the table row and pushed an ID for it, since "##pr" is the
// same in every row.
void config_table_body(const ConfigSetting& row) {
    ImGui::TableSetColumnIndex(0);
    ui::cell_text(row.name);
    ImGui::TableSetColumnIndex(1);
    if (row.show_setting == row.show_reset_val) {
        ui::cell_text(row.show_setting);
    } else {
        // The colour lasts until the end of this branch, so the reset value in the next column
        // keeps the usual one.
        ui::StyleColor colour{ImGuiCol_Text, changed_value_colour()};
        ui::cell_text(row.show_setting);
    }
    ImGui::TableSetColumnIndex(2);
    ui::cell_text(row.show_reset_val);
    ImGui::TableSetColumnIndex(3);
    ui::cell_text(row.source);
    ImGui::TableSetColumnIndex(4);
    {
        ui::Disabled disabled;
        // ImGui wants a writable bool, and the row is const; the copy is thrown away, and the box
        // is disabled in any case.
        bool copy = row.pending_restart;
        ImGui::Checkbox("##pr", &copy);
    }
    ImGui::TableSetColumnIndex(5);
    ui::cell_text(row.short_desc);
    ImGui::TableSetColumnIndex(6);
    ui::cell_text(row.category);
}

void config_table(std::span<const ConfigSetting* const> rows,
                  const std::map<std::string, std::vector<ConfigSetting>>& settings, ConfigSetting& filter,
                  bool& changed, float line_height, const info_rows::Language& lang, std::uint64_t rows_version,
                  std::uint64_t filter_changes) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable |
                                       ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                                       ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
    constexpr const char* kTableId = "##config_table";
    // Each row holds the pending-restart check box, a frame taller than
    // its texts.
    const float pitch = ui::frame_row_pitch();
    // As tall as the rows chosen, with room for the sideways bar where it
    // shows; once they need more, the space left.
    const float height = ui::rows_table_height(info_rows::filter_table_header_height(kTableId), rows.size(), pitch,
                                               ui::sideways_bar_room(kTableId), ImGui::GetContentRegionAvail().y);
    // A width of 0 takes all the room there is.
    ui::Table table{kTableId, kColumns, kFlags, ImVec2(0.0f, height)};
    if (!table) return;
    for (int c = 0; c < kColumns; ++c) {
        ui::Id id{c};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed);
    }
    // Keeps the header row in view while the rows scroll, with no frozen column. ImGui needs this,
    // like the column setup, before the first row.
    ImGui::TableSetupScrollFreeze(0, 1);
    // Usually first drawn before the reply: each new reply fits again, to
    // every setting of it.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const auto& [category, list] : settings)
            for (const ConfigSetting& row : list) {
                cells.text(0, row.name);
                cells.text(1, row.show_setting);
                cells.text(2, row.show_reset_val);
                cells.text(3, row.source);
                // Column 4 is left out because it holds a check box and no text.
                cells.text(5, row.short_desc);
                cells.text(6, row.category);
            }
    };
    // The key combines the map's address, its size and the reply's version. The version matters
    // when a new reply has as many categories as the last: the other two parts would then be
    // unchanged.
    const ui::FitColumns fit{ui::rows_key(&settings, settings.size(), rows_version), every_row};
    ui::first_row_after_filter_change(filter_changes);

    static constexpr std::string_view kKeys[kColumns] = {"name",   "show_setting",    "show_reset_val", "source",
                                                         "pending_restart", "short_desc", "category"};
    // The pending-restart column filters by a switch, so it has no text box.
    std::string* boxes[kColumns] = {&filter.name,   &filter.show_setting, &filter.show_reset_val, &filter.source,
                                    nullptr,        &filter.short_desc,   &filter.category};
    // Two lines at least, as a caption and its filter stand one above the other.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 2.0f * line_height);
    for (int c = 0; c < kColumns; ++c) {
        ImGui::TableSetColumnIndex(c);
        ui::Id id{c};
        ui::Group stack;
        // The value column alone carries a second control, the changed-only switch, on its caption
        // line, so it is laid out by hand.
        if (c == 1) {
            const ui::IdLabel label(info_rows::tr_or_missing(lang, "changed"), "changed");
            const ImGuiStyle& style = ImGui::GetStyle();
            // The check box's square, the gap and its label. With a frame height of 20, an inner
            // spacing of 4 and a label 50 wide this is 74; an item spacing of 8 then makes the
            // caption leave 82 free.
            const float box = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
                              ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
            // Cut as every caption is, short of the check box after it,
            // which follows the part drawn.
            ui::cell_text(info_rows::tr_or_missing(lang, kKeys[c]), style.ItemSpacing.x + box);
            ImGui::SameLine();
            // SameLine has put the cursor back on the caption's line; x is then taken from the
            // caption's drawn edge, which is still the last item.
            ImGui::SetCursorScreenPos(
                ImVec2(ImGui::GetItemRectMax().x + style.ItemSpacing.x, ImGui::GetCursorScreenPos().y));
            ImGui::Checkbox(label.c_str(), &changed);
            const ui::HeaderFill fill;
            ImGui::SetNextItemWidth(-FLT_MIN);
            ui::input_text("##filter", filter.show_setting);
        } else if (c == 4) {
            // Without a text box to edit, only the caption comes from the helper, and the switch
            // goes below it.
            info_rows::tr_label_edit(kKeys[c], lang, nullptr);
            ImGui::Checkbox("##pr_filter", &filter.pending_restart);
        } else {
            info_rows::tr_label_edit(kKeys[c], lang, boxes[c]);
        }
    }

    ImGuiListClipper clipper;
    // The clipper works out the visible range from one fixed height, so each row below must be
    // started with this same pitch. With a pitch of 24, scrolling down by 240 skips about ten
    // rows.
    clipper.Begin(static_cast<int>(rows.size()), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            ImGui::TableNextRow(0, pitch);
            // The index in the chosen list, not the setting, makes the ID, so it may name another
            // setting once the filter changes.
            ui::Id id{i};
            config_table_body(*rows[static_cast<std::size_t>(i)]);
        }
    }
}

}  // namespace velk::tree::instance::config
