#pragma once
// The backup tab's requests and the taking of their replies: the list, the
// settings, new backups and the log. Plain C++ over `BackupPanel`, so the
// whole road runs without a window; panel.cpp draws what is returned.
// GUI thread only.
#include "agent/view_reply.h"
#include "tree/instance/backup/backup_panel.h"

#include <string_view>
#include <vector>

namespace velk::tree::instance::backup {

// "backup-list" with {"backups_dir"} into `list_request`.
void fetch_backup_list(BackupPanel& panel);
// "backup-settings" with the instance's connection block into `settings_request`.
void fetch_backup_settings(BackupPanel& panel);
// "backup-log" with {"backups_dir"} into `log_request`.
void fetch_backup_log(BackupPanel& panel);
// "backup-full" or "backup-incremental" with the options into `log_request`;
// the comment is emptied and compression switched off afterwards.
void start_backup(BackupPanel& panel, BackupKind::Type kind);

// A new list replaces the old one. The operator's choice stays while the
// backup is still listed; otherwise the newest (last) one is chosen. An
// empty list leaves the choice as it was.
void take_backup_list(BackupPanel& panel, std::vector<BackupFile> backups);

// Each polls its own request once. A transport or HTTP failure is logged
// and kept on the request; a status-200 reply is decoded and its failure
// kept on the request too, so its mark stays until the next request.
agent::ViewReply poll_backup_list(BackupPanel& panel);
agent::ViewReply poll_backup_settings(BackupPanel& panel);
agent::ViewReply poll_backup_log(BackupPanel& panel);

}  // namespace velk::tree::instance::backup
