#pragma once
// Drawing of the backup tab: the settings and backups sections, the rows
// that start backups, the log status and the log view, and the rows of the
// backup table. Thin over requests.h; GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/backup/backup_panel.h"

#include <optional>
#include <string>

namespace velk::tree::instance::backup {

// The whole tab, once per frame while it is the instance's selected tab.
void show_backup_tab(BackupPanel& panel, const info_rows::Language& lang);

// Settings section: its header row (caption, refresh, request mark), its
// body (address, directories, table) and the table.
void show_backup_settings(BackupPanel& panel, const info_rows::Language& lang);
void backup_settings_body(BackupPanel& panel, const info_rows::Language& lang);
void backup_settings_table(BackupPanel& panel, const info_rows::Language& lang);

// Backups section header: caption, refresh, the list request's mark; it
// takes the list's reply whether the section is open or not.
void show_backups_list(const info_rows::Language& lang, BackupPanel& panel);

// The options row (compression, comment) and the row of the two buttons.
void backup_create_options(BackupPanel& panel, const info_rows::Language& lang);
void backup_kind_selector(BackupPanel& panel, const info_rows::Language& lang);
// The log header row (caption, refresh) and the read-only view of the log.
void backup_log_view(BackupPanel& panel, const info_rows::Language& lang);

// Inside the backup table: the ten captions, and one body row of `backup`
// (its highlight and cells; the parent link selects its parent).
void backup_table_header(const info_rows::Language& lang);
void backup_table_body(const BackupFile& backup, const BackupRowTexts& texts,
                       std::optional<std::string>& selected_backup, const info_rows::Language& lang);

}  // namespace velk::tree::instance::backup
