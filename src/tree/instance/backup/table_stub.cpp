// Stand-in until the backup table lands: draws nothing.
#include "tree/instance/backup/backup_panel.h"

namespace velk::tree::instance::backup {

void show_backup_table(BackupPanel&, const info_rows::Language&) {}

}  // namespace velk::tree::instance::backup
