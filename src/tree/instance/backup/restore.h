#pragma once
// The restore rows of the backup tab: the restore target (last LSN, or a
// point in time), the target directory with its check, and the confirmation
// a directory that is not empty needs. GUI thread only.
#include "tree/instance/backup/backup_panel.h"

namespace velk::tree::instance::backup {

// The restore mode row; drawn, not operable, while the confirmation is open.
void pitr_form(BackupPanel& panel, const info_rows::Language& lang);

// The directory row: its Apply checks the directory first; the check's
// reply starts the restore or opens the confirmation.
void show_restore_dir_dialog(BackupPanel& panel, const info_rows::Language& lang);

// The confirmation under the directory row, while `confirm_open`.
void show_restore_confirm(BackupPanel& panel, const info_rows::Language& lang);

}  // namespace velk::tree::instance::backup
