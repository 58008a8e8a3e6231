// Stand-in until the restore view lands: the backups section shows only the
// table, or that the list is empty.
#include "info_rows/language.h"
#include "tree/instance/backup/backup_panel.h"

#include <imgui.h>

namespace velk::tree::instance::backup {

void backup_restore_view(BackupPanel& panel, const info_rows::Language& lang) {
    if (panel.backups.empty()) {
        ImGui::TextUnformatted(info_rows::tr_or_missing(lang, "list_is_empty"));
        return;
    }
    show_backup_table(panel, lang);
}

}  // namespace velk::tree::instance::backup
