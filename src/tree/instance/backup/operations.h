#pragma once
// The requests of the backup tab's maintenance row and restore rows, and how
// their replies change the tab: removals, validation, the check of a restore
// target directory and the restore itself. No drawing here; GUI thread only.
#include "agent/view_reply.h"
#include "json/value.h"
#include "tree/instance/backup/backup_panel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::instance::backup {

inline constexpr std::int64_t kMaxHoldDays = 4294967295;

// The days field edits a wider copy: a typed -5 or 2^32 must reach the
// ends of the range, not wrap round them.
std::uint32_t clamp_hold_days(std::int64_t days);

// The "dry_run" parameter: "--dry-run" or the empty text.
std::string_view dry_run_flag(bool dry_run);

// The plain key of a point-in-time target kind, sent as "target_type" and
// used as its caption key; an index out of range reads as the first kind.
std::string_view target_type_key(std::uint8_t index);
inline constexpr std::uint8_t kTargetTypes = 4;

// Removals go into `remove_request` and close an open restore confirmation.
void send_remove_hold(BackupPanel& panel);
void send_remove_wal(BackupPanel& panel);
// The confirmed removal of one backup, and the list read again at once.
void send_remove_backup(BackupPanel& panel, std::string backup_id);
// Replaces whatever the shared log slot held.
void send_validate(BackupPanel& panel, std::string backup_id);

// A status-200 removal reply: its output, or why it failed, becomes the log
// text; a success reads the list again. A non-zero result code ends the
// session. Returns the failure.
std::optional<json::Error> after_backup_remove(BackupPanel& panel, std::string_view body);

// The removal's reply, once per frame while the row with a selection is
// drawn. A failed decode stays on the request for display until the next
// removal.
agent::ViewReply poll_remove_request(BackupPanel& panel);

// The snapshot Apply takes; none without a selected backup.
std::optional<BackupPanel::RestoreSnapshot> take_restore_snapshot(const BackupPanel& panel);

// Apply of the directory row: the snapshot, the old listing cleared and
// "dir-make-list" sent (dropping a check still running).
void apply_restore_dir(BackupPanel& panel);

// Sends the restore of the snapshot into the shared log slot; nothing
// without one.
void start_backup_restore(BackupPanel& panel);

// What a status-200 "dir-make-list" reply says about the directory.
struct DirCheck {
    enum class Kind : std::uint8_t { Empty, Listing, Error };
    Kind kind = Kind::Error;
    std::string text;  // the listing as received, or the failure
};
// A non-zero result code ends the session on `agent`.
DirCheck decode_dir_listing(agent::Agent& agent, std::string_view body);
// "total 0" alone, white space at either end aside.
bool is_empty_listing(std::string_view output);

// The check's reply, once per frame while the directory row is drawn: an
// empty directory starts the restore, anything else opens the confirmation.
agent::ViewReply poll_dir_request(BackupPanel& panel);

}  // namespace velk::tree::instance::backup
