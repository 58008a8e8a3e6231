#pragma once
// Readers of the backup tab's replies and the display texts of its records.
// Plain C++, no drawing: the tab, the benchmark and the fuzz target share it.
#include "agent/agent.h"
#include "json/value.h"
#include "tree/instance/backup/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::backup {

// The variant name with its text as a quoted, escaped literal in brackets.
std::string backup_kind_text(const BackupKind& kind);
// The caption key of a status ("done", "in_progress", ...).
std::string_view backup_status_key(const BackupStatus& status);
BackupRowTexts backup_row_texts(const BackupFile& backup);
std::vector<BackupRowTexts> backup_row_texts(const std::vector<BackupFile>& backups);

// One backup, from its object or its positional array form.
json::Result<BackupFile> read_backup_file(json::Value value);
// The "output" text of a "backup-list" reply: one JSON array of backups.
json::Result<std::vector<BackupFile>> read_backup_list_output(std::string_view output);
// A whole "backup-list" body. A refusal (non-zero result code) is only this
// list's error: it never touches the agent or the session.
json::Result<std::vector<BackupFile>> decode_backup_list(std::string_view body);

// The "output" value of a "backup-settings" reply: an array of settings.
json::Result<std::vector<BackupSetting>> read_backup_settings(json::Value output);
// A whole "backup-settings" body, the agent's session rule applied: a
// non-zero result code ends the session on `agent`.
json::Result<std::vector<BackupSetting>> decode_backup_settings(agent::Agent& agent, std::string_view body);

// The type names under which the agent's decoders log a failed reply.
inline constexpr std::string_view kSettingsTypeName = "Vec<velk::tree::instance::backup::BackupSetting>";
inline constexpr std::string_view kLogTypeName = "std::string";

}  // namespace velk::tree::instance::backup
