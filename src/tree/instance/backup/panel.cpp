#include "tree/instance/backup/panel.h"

#include "info_rows/filter_table.h"
#include "info_rows/info_rows.h"
#include "text/contains.h"
#include "tree/instance/backup/requests.h"
#include "ui/code_view.h"
#include "ui/function_ref.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/text_input.h"
#include "ui/view_reply_mark.h"

#include <fmt/format.h>
#include <imgui.h>

namespace velk::tree::instance::backup {

namespace {

using info_rows::tr_or_missing;
using State = agent::ViewReply::State;

constexpr int kLogRows = 8;

// A caption that opens and closes its section; true when clicked.
bool section_caption(const info_rows::Language& lang, std::string_view key, const char* id_key) {
    const char* caption = tr_or_missing(lang, key);
    const std::string label = fmt::format("{}###{}", caption, id_key);
    return ImGui::Selectable(label.c_str(), false, 0, ImGui::CalcTextSize(caption));
}

bool refresh_button(const char* id_key) {
    const std::string label = fmt::format("{}###{}", info_rows::icon("refresh"), id_key);
    return ImGui::SmallButton(label.c_str());
}

// A collapsing section whose open state is `open` alone: the toolkit's own
// flag is overwritten every frame and only tells of a click on the arrow.
// The header's items stand on the arrow's row (the arrow lets them overlap).
void section(const char* id_key, bool& open, ui::FunctionRef<void()> header, ui::FunctionRef<void()> body) {
    ui::Id id{id_key};
    ImGui::SetNextItemOpen(open, ImGuiCond_Always);
    (void)ImGui::TreeNodeEx("##section", ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_AllowItemOverlap |
                                             ImGuiTreeNodeFlags_OpenOnArrow);
    if (ImGui::IsItemToggledOpen()) open = !open;
    ImGui::SameLine();
    header();
    if (open) body();
}

bool matches(std::string_view cell, std::string_view filter) {
    return filter.empty() || text::contains_ignore_case(cell, filter);
}

using SettingsTable = info_rows::RecordFilterTable<BackupSetting, 3>;
constexpr SettingsTable::Functions kSettingFunctions{
    [](const BackupSetting& s) -> SettingsTable::Cells {
        return {{{s.name, "name"}, {s.setting, "setting"}, {s.short_desc, "short_desc"}}};
    },
    [](const BackupSetting& row, const BackupSetting& f) {
        return matches(row.name, f.name) && matches(row.setting, f.setting) && matches(row.short_desc, f.short_desc);
    },
    [](BackupSetting& f) -> std::array<std::string*, 3> { return {&f.name, &f.setting, &f.short_desc}; },
    [](const BackupSetting& f) { return !f.name.empty() || !f.setting.empty() || !f.short_desc.empty(); },
    [](BackupSetting& f) { f = BackupSetting{}; },
};

}  // namespace

void show_backup_tab(BackupPanel& panel, const info_rows::Language& lang) {
    section(
        "backup_settings", panel.settings_open, [&] { show_backup_settings(panel, lang); },
        [&] { backup_settings_body(panel, lang); });
    ImGui::Separator();
    section(
        "backup_list", panel.backups_open, [&] { show_backups_list(lang, panel); },
        [&] { backup_restore_view(panel, lang); });
    ImGui::Separator();
    ui::text(tr_or_missing(lang, "create_backup"));
    backup_create_options(panel, lang);
    backup_kind_selector(panel, lang);
    ImGui::Separator();
    backup_log_view(panel, lang);
}

void show_backup_settings(BackupPanel& panel, const info_rows::Language& lang) {
    if (section_caption(lang, "settings", "settings_caption")) panel.settings_open = !panel.settings_open;
    if (panel.settings_open) {
        ImGui::SameLine();
        if (refresh_button("settings_refresh")) fetch_backup_settings(panel);
    }
    ui::view_reply_mark(poll_backup_settings(panel));
}

void backup_settings_body(BackupPanel& panel, const info_rows::Language& lang) {
    ui::text(fmt::format("{}:{}", panel.addr->host, panel.addr->port));
    info_rows::info_row_str("data_dir", panel.data_dir, lang);
    info_rows::info_row_str("backups_dir", panel.backups_dir, lang);
    ImGui::Separator();
    const float height = std::max(ImGui::GetContentRegionAvail().y * 0.5f, 12.0f * ImGui::GetTextLineHeightWithSpacing());
    ui::Child area{"##settings_area", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar};
    if (area) backup_settings_table(panel, lang);
}

void backup_settings_table(BackupPanel& panel, const info_rows::Language& lang) {
    SettingsTable source(panel.settings, panel.settings_filter, kSettingFunctions);
    info_rows::show_filter_table(source, panel.settings_cache, lang);
}

void show_backups_list(const info_rows::Language& lang, BackupPanel& panel) {
    if (section_caption(lang, "backups", "backups_caption")) panel.backups_open = !panel.backups_open;
    if (panel.backups_open) {
        ImGui::SameLine();
        if (refresh_button("backups_refresh")) fetch_backup_list(panel);
    }
    ui::view_reply_mark(poll_backup_list(panel));
}

void backup_create_options(BackupPanel& panel, const info_rows::Language& lang) {
    const std::string compression = fmt::format("{}###compression", tr_or_missing(lang, "compression"));
    ImGui::Checkbox(compression.c_str(), &panel.compress);
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    ui::text(tr_or_missing(lang, "comment"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    ui::input_text("##comment", panel.comment);
}

void backup_kind_selector(BackupPanel& panel, const info_rows::Language& lang) {
    const std::string incremental = fmt::format("{}###incremental", tr_or_missing(lang, "incremental"));
    const std::string full = fmt::format("{}###full", tr_or_missing(lang, "full"));
    if (ImGui::Button(incremental.c_str())) start_backup(panel, BackupKind::Type::Incremental);
    ImGui::SameLine();
    if (ImGui::Button(full.c_str())) start_backup(panel, BackupKind::Type::Full);
}

void backup_log_view(BackupPanel& panel, const info_rows::Language& lang) {
    // The mark first: a kept failure stands in front of the log row, which
    // stays usable, so a refresh is always at hand.
    const agent::ViewReply reply = poll_backup_log(panel);
    if (reply.state != State::None && reply.state != State::Decoded) {
        ui::view_reply_mark(reply, false);
        ImGui::SameLine();
    }
    ImGui::AlignTextToFramePadding();
    ui::text(tr_or_missing(lang, "log"));
    ImGui::SameLine();
    if (refresh_button("log_refresh")) fetch_backup_log(panel);

    // Copied only when a new text came: a long log is tokenised once, and
    // what is typed into the view never reaches the output.
    if (panel.log_view_generation != panel.log_output_generation()) {
        panel.log_view.set_text(panel.log_output());
        panel.log_view_generation = panel.log_output_generation();
    }
    // It fills what the sections above leave, but never less than a few
    // lines: with the backup list open that is next to nothing, and the
    // tab scrolls to the log instead.
    ui::show_code_view("log", panel.log_view, ui::log_view_options(kLogRows));
}

}  // namespace velk::tree::instance::backup
