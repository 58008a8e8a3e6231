#pragma once
// The maintenance row of the backup tab: removal of old backups and of
// outdated WAL (both after a confirmation, optionally dry), and validation
// and removal of the selected backup. GUI thread only.
#include "agent/view_reply.h"
#include "tree/instance/backup/backup_panel.h"
#include "ui/buttons.h"

#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::instance::backup {

// Draws the row, takes the reply of `remove_request` while a backup is
// selected and sends what was clicked.
void show_backup_maintenance(const info_rows::Language& lang, BackupPanel& panel);

// The popup of the lower "remove" button: it names the backup selected when
// it opened (`selected` is this frame's selection) and yields that
// identifier in the frame its Remove is clicked.
std::optional<std::string> show_backup_remove_confirm(const ui::PopupButton& button, const info_rows::Language& lang,
                                                      BackupPanel& panel, std::string_view selected);

}  // namespace velk::tree::instance::backup
