#include "tree/instance/backup/maintenance.h"

#include "info_rows/language.h"
#include "tree/instance/backup/operations.h"
#include "ui/flow_row.h"
#include "ui/labels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/view_reply_mark.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace velk::tree::instance::backup {

namespace {

using info_rows::tr_or_missing;

// "Caption###key": the caption follows the language, the identity stays.
std::string keyed(const info_rows::Language& lang, std::string_view caption, std::string_view key) {
    return fmt::format("{}###{}", tr_or_missing(lang, caption), key);
}

// The body of the two clean-up popups; true when their Remove was clicked.
// Clicks on the check box leave the popup open (BeginPopup's own rule).
bool show_cleanup_confirm(const info_rows::Language& lang, BackupPanel& panel, std::string_view caption,
                          std::string_view key) {
    ImGui::TextUnformatted(tr_or_missing(lang, "sure?"));
    ImGui::TextUnformatted("");
    ImGui::Checkbox(keyed(lang, "dry_run", "dry_run").c_str(), &panel.dry_run);
    const bool confirmed = ImGui::Button(keyed(lang, caption, key).c_str());
    if (confirmed) ImGui::CloseCurrentPopup();
    return confirmed;
}

}  // namespace

std::optional<std::string> show_backup_remove_confirm(const ui::PopupButton& button, const info_rows::Language& lang,
                                                      BackupPanel& panel, std::string_view selected) {
    // Opened by this very click: the identifier is taken now and kept while
    // the popup stays open, whatever row is clicked meanwhile.
    if (button.clicked() && button) panel.remove_confirm_id = std::string(selected);
    if (!button) return std::nullopt;
    ImGui::TextUnformatted(tr_or_missing(lang, "backup_remove_sure"));
    if (panel.remove_confirm_id) ui::text(*panel.remove_confirm_id);
    ImGui::TextUnformatted("");
    std::optional<std::string> confirmed;
    if (ImGui::Button(keyed(lang, "remove", "do_remove_one").c_str()) && panel.remove_confirm_id)
        confirmed = panel.remove_confirm_id;
    // Any click closes this one, inside it too: on the release, so that the
    // button above has taken its click first.
    if (confirmed || (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && ImGui::IsWindowHovered()))
        ImGui::CloseCurrentPopup();
    return confirmed;
}

void show_backup_maintenance(const info_rows::Language& lang, BackupPanel& panel) {
    // The row wraps between its groups in a narrow panel, so every button
    // stays in view without scrolling the tab sideways.
    ui::FlowRow row;
    bool remove_old = false, remove_wal = false;
    row.item("remove_old_group", [&] {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(tr_or_missing(lang, "remove_backups_older"));
        ImGui::SameLine();
        // ImGui's U32 field parses typed text into an unsigned int, so -5 or
        // 2^32 would wrap round; the wider copy reaches the ends instead.
        static constexpr std::int64_t kMinDays = 0, kMaxDays = kMaxHoldDays;
        std::int64_t days = panel.hold_days;
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 6.0f);
        if (ImGui::DragScalar("##hold_days", ImGuiDataType_S64, &days, 0.25f, &kMinDays, &kMaxDays, "%lld",
                              ImGuiSliderFlags_AlwaysClamp))
            panel.hold_days = clamp_hold_days(days);
        ImGui::SameLine();
        ImGui::TextUnformatted(tr_or_missing(lang, "days"));
        ImGui::SameLine();
        if (ui::PopupButton button{keyed(lang, "remove", "remove_old").c_str(), "remove_old_popup"})
            remove_old = show_cleanup_confirm(lang, panel, "remove", "do_remove_old");
    });
    row.item(
        "remove_wal_group",
        [&] {
            if (ui::PopupButton button{keyed(lang, "remove_wal", "remove_wal").c_str(), "remove_wal_popup"})
                remove_wal = show_cleanup_confirm(lang, panel, "remove_wal", "do_remove_wal");
        },
        true);
    if (remove_old) send_remove_hold(panel);
    if (remove_wal) send_remove_wal(panel);

    if (!panel.selected_backup) return;
    bool validate = false;
    std::optional<std::string> remove_id;
    row.item(
        "selected_group",
        [&] {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(tr_or_missing(lang, "selected_backup"));
            ImGui::SameLine();
            validate = ImGui::Button(keyed(lang, "validate", "validate").c_str());
            ImGui::SameLine();
            {
                ui::PopupButton button{keyed(lang, "remove", "remove_one").c_str(), "remove_one_popup"};
                remove_id = show_backup_remove_confirm(button, lang, panel, *panel.selected_backup);
            }
            ui::view_reply_mark(poll_remove_request(panel));
        },
        true);
    if (validate) send_validate(panel, *panel.selected_backup);
    if (remove_id) send_remove_backup(panel, std::move(*remove_id));
}

}  // namespace velk::tree::instance::backup
