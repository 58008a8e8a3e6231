#pragma once
// The state of one instance's backup tab: the backup tool's settings, the
// backups of the instance's backup directory, the next backup's options,
// the one request whose reply goes to the log view, removals and restores.
// The instance node owns one for its whole life; GUI thread only.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "info_rows/filter_table.h"
#include "net/socket_address.h"
#include "tree/instance/backup/records.h"
#include "ui/code_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::info_rows {
struct Language;
}

namespace velk::tree::instance::backup {

inline constexpr std::string_view kBackupTarget = "velk::tree::instance::backup";

struct BackupPanel {
    agent::AgentHandle agent;
    net::AddressCell addr;
    std::string backups_dir;  // kept equal to the instance's info
    std::string data_dir;     // the instance's pgdata, likewise

    std::vector<BackupSetting> settings;
    BackupSetting settings_filter;
    std::optional<agent::PendingRequest> settings_request;
    bool settings_open = false;
    info_rows::FilterTableCache settings_cache;

    std::vector<BackupFile> backups;
    // Index for index beside `backups`, replaced with it.
    std::vector<BackupRowTexts> backup_texts;
    std::optional<agent::PendingRequest> list_request;
    bool backups_open = true;
    std::optional<std::string> selected_backup;

    std::string comment;
    bool compress = false;

    // Backups, the log refresh, validations and restores share this one
    // slot: only the operation started last reaches the log view.
    std::optional<agent::PendingRequest> log_request;

    // Replaced, never cleared: by a reply of `log_request` or by the outcome
    // of a removal. The generation tells the view when to copy it again.
    const std::string& log_output() const { return log_output_; }
    void set_log_output(std::string text) {
        log_output_ = std::move(text);
        ++log_output_generation_;
    }
    std::uint64_t log_output_generation() const { return log_output_generation_; }
    // The view over `log_output` and the generation it last copied, so a
    // long log is copied and tokenised once per new text, not per frame.
    ui::CodeView log_view{text::CodeLanguage::Log};
    std::uint64_t log_view_generation = 0;

    // --- removals and restores ---
    std::optional<agent::PendingRequest> remove_request;
    std::uint32_t hold_days = 30;
    bool dry_run = true;  // one switch for both clean-up removals
    // The backup the open "remove" popup names, taken when it opened: a row
    // clicked while it is open must not change what its Remove removes.
    std::optional<std::string> remove_confirm_id;

    // The last check of the restore target directory: what "dir-make-list"
    // listed, or why the check failed.
    struct DirListing {
        enum class Kind : std::uint8_t { Listing, Error };
        Kind kind = Kind::Listing;
        std::string text;
        bool operator==(const DirListing&) const = default;
    };
    const DirListing& dir_listing() const { return dir_listing_; }
    // The confirmation's view gets its copy here, so a long listing is
    // tokenised once and not in every frame it is shown.
    void set_dir_listing(DirListing listing) {
        dir_view.set_text(listing.text);
        dir_listing_ = std::move(listing);
    }
    ui::CodeView dir_view{text::CodeLanguage::Log};
    std::optional<agent::PendingRequest> dir_request;

    std::string target_dir;
    enum class RestoreMode : std::uint8_t { LastLsn, PointInTime };
    RestoreMode restore_mode = RestoreMode::LastLsn;
    bool to_latest = false;
    std::uint8_t target_type = 0;  // time, xid, lsn, name
    std::string target_value;

    // What the directory row's Apply checked: the restore sends exactly
    // this, whatever is typed or selected while the check or the
    // confirmation runs.
    struct RestoreSnapshot {
        std::string backups_dir;
        std::string backup_id;
        std::string target_dir;
        RestoreMode mode = RestoreMode::LastLsn;
        bool to_latest = false;
        std::uint8_t target_type = 0;
        std::string target_value;
        bool operator==(const RestoreSnapshot&) const = default;
    };
    std::optional<RestoreSnapshot> restore_snapshot;
    bool confirm_open = false;

private:
    DirListing dir_listing_;

public:
    // --- end of removals and restores ---

private:
    std::string log_output_;
    std::uint64_t log_output_generation_ = 0;
};

// The table of `backups` with its row selection; the restore view draws it.
void show_backup_table(BackupPanel& panel, const info_rows::Language& lang);

// The body of the "backups" section: the table, the maintenance row and the
// restore rows.
void backup_restore_view(BackupPanel& panel, const info_rows::Language& lang);

}  // namespace velk::tree::instance::backup
