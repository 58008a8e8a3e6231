/*
 * Draws the part of the backup tab that restores a backup, again in each frame, from state kept in
 * the panel. The table comes first, because the rows under it need a chosen backup; then come the
 * restore mode, the target directory and, while it is open, the confirmation. Applying the
 * directory sends a check, whose reply is polled in the directory row. While confirm_open is set,
 * the mode and directory rows are disabled, and the answer to the question clears it.
 */
#include "tree/instance/backup/restore.h"

#include "info_rows/info_rows.h"
#include "info_rows/language.h"
#include "tree/instance/backup/maintenance.h"
#include "tree/instance/backup/operations.h"
#include "ui/code_view.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/whole_text.h"
#include "ui/text_input.h"
#include "ui/view_reply_mark.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace velk::tree::instance::backup {

namespace {

using info_rows::tr_or_missing;
using Mode = BackupPanel::RestoreMode;

// A long listing scrolls inside this many rows, so that the question and
// its buttons stay on screen.
constexpr int kListingRows = 16;

// ImGui takes the id from the part after "###", so a change of language does not change the item's
// identity. It also separates buttons with one caption: the two "apply" buttons have the ids
// apply_dir and apply_confirm.
std::string keyed(const info_rows::Language& lang, std::string_view caption, std::string_view key) {
    return fmt::format("{}###{}", tr_or_missing(lang, caption), key);
}

void show_listing(BackupPanel& panel) {
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    options.line_numbers = false;
    // An empty listing still gets one row, 5 lines get 5 and 40 lines get 16. The count is capped
    // before the cast, so a huge one cannot overflow int.
    options.rows = std::clamp(static_cast<int>(std::min<std::size_t>(panel.dir_view.doc.line_count(), kListingRows)),
                              1, kListingRows);
    options.stick_to_bottom = true;
    ui::show_code_view("dir_ls", panel.dir_view, options);
}

}  // namespace

void pitr_form(BackupPanel& panel, const info_rows::Language& lang) {
    ui::Disabled off{panel.confirm_open};
    // Read before the combo is drawn, for its face and its marked choice. The test after the combo
    // reads the mode again, so a new choice shows its own fields in the same frame.
    const bool pitr = panel.restore_mode == Mode::PointInTime;
    // As wide as its longest choice in the current language.
    ImGui::SetNextItemWidth(std::max({ImGui::GetFontSize() * 8.0f, ui::combo_width_for(tr_or_missing(lang, "last_lsn")),
                                      ui::combo_width_for(tr_or_missing(lang, "pitr"))}));
    if (ui::FaceCombo mode{"##restore_mode", tr_or_missing(lang, pitr ? "pitr" : "last_lsn")}) {
        if (ImGui::Selectable(keyed(lang, "last_lsn", "last_lsn").c_str(), !pitr)) panel.restore_mode = Mode::LastLsn;
        if (ImGui::Selectable(keyed(lang, "pitr", "pitr").c_str(), pitr)) panel.restore_mode = Mode::PointInTime;
    }
    ImGui::SameLine();
    if (panel.restore_mode == Mode::PointInTime) {
        // Widened to the longest choice, so the box keeps its width when another target type is
        // picked.
        float type_width = ImGui::GetFontSize() * 6.0f;
        for (std::uint8_t i = 0; i < kTargetTypes; ++i)
            type_width = std::max(type_width, ui::combo_width_for(tr_or_missing(lang, target_type_key(i))));
        ImGui::SetNextItemWidth(type_width);
        if (ui::FaceCombo type{"##target_type", tr_or_missing(lang, target_type_key(panel.target_type))}) {
            for (std::uint8_t i = 0; i < kTargetTypes; ++i) {
                const std::string_view key = target_type_key(i);
                if (ImGui::Selectable(keyed(lang, key, key).c_str(), panel.target_type == i)) panel.target_type = i;
            }
        }
        ImGui::SameLine();
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 16.0f);
        ui::input_text("##target_value", panel.target_value);
    } else {
        ImGui::Checkbox(keyed(lang, "to_latest", "to_latest").c_str(), &panel.to_latest);
    }
}

void show_restore_dir_dialog(BackupPanel& panel, const info_rows::Language& lang) {
    // Declared outside the block because the click is handled after the disabled scope has ended
    // and the check's reply has been polled.
    bool apply = false;
    {
        ui::Disabled off{panel.confirm_open};
        ImGui::TextUnformatted(tr_or_missing(lang, "directory"));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 20.0f);
        ui::input_text("##target_dir", panel.target_dir);
        ImGui::SameLine();
        ui::Disabled empty{panel.target_dir.empty()};
        apply = ImGui::Button(keyed(lang, "apply", "apply_dir").c_str());
    }
    // The mark stays hoverable while the row is greyed for the confirmation.
    ui::view_reply_mark(poll_dir_request(panel));
    // The poll just above can open the confirmation after the button was drawn in this frame, so
    // the flag is tested again before another check is sent.
    if (apply && !panel.confirm_open && !panel.target_dir.empty()) apply_restore_dir(panel);
}

void show_restore_confirm(BackupPanel& panel, const info_rows::Language& lang) {
    // A listing that is an error offers no restore: it is shown with one button that closes it.
    if (panel.dir_listing().kind == BackupPanel::DirListing::Kind::Error) {
        show_listing(panel);
        if (ImGui::Button(keyed(lang, "ok", "ok_dir").c_str())) panel.confirm_open = false;
        return;
    }
    ImGui::TextUnformatted(tr_or_missing(lang, "dir_not_empty"));
    // What Apply restores: the backup and directory that were checked.
    if (panel.restore_snapshot) {
        // The table stays operable during the question, so selected_backup may by now name another
        // row than the one that was checked.
        info_rows::info_row_str("selected_backup", panel.restore_snapshot->backup_id, lang);
        info_rows::info_row_str("directory", panel.restore_snapshot->target_dir, lang);
    }
    show_listing(panel);
    ImGui::TextUnformatted(tr_or_missing(lang, "recover_sure"));
    if (ImGui::Button(keyed(lang, "apply", "apply_confirm").c_str())) {
        start_backup_restore(panel);
        panel.confirm_open = false;
    }
    ImGui::SameLine();
    if (ImGui::Button(keyed(lang, "cancel", "cancel_confirm").c_str())) panel.confirm_open = false;
}

void backup_restore_view(BackupPanel& panel, const info_rows::Language& lang) {
    if (panel.backups.empty()) {
        ImGui::TextUnformatted(tr_or_missing(lang, "list_is_empty"));
        return;
    }
    show_backup_table(panel, lang);
    show_backup_maintenance(lang, panel);
    // Read after the table is drawn, so a click on a row brings up the restore rows in the same
    // frame. Without a choice this view does not poll the directory check either.
    if (!panel.selected_backup) return;
    ImGui::Separator();
    ImGui::TextUnformatted(tr_or_missing(lang, "recovery"));
    pitr_form(panel, lang);
    show_restore_dir_dialog(panel, lang);
    if (panel.confirm_open) show_restore_confirm(panel, lang);
}

}  // namespace velk::tree::instance::backup
