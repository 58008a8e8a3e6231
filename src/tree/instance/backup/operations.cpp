/*
 * Sends the backup tab's removal, validation and restore requests and applies the replies to the
 * panel. The removals share one request field, whose reply poll_remove_request turns into log text
 * and, on success, a fresh list. A restore takes two steps: apply_restore_dir freezes the choices
 * in a snapshot and asks for the directory's listing, then poll_dir_request either starts the
 * restore or opens the confirmation. start_backup_restore reads its parameters from that snapshot,
 * not from the editable fields. Validation and restore both use the log request.
 */
#include "tree/instance/backup/operations.h"
#include "tree/instance/backup/requests.h"

#include "agent/decode.h"
#include "json/writer.h"
#include "log/log.h"
#include "text/unescape.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velk::tree::instance::backup {

namespace {

using State = agent::ViewReply::State;

// The position is the index kept in the panel and the text is what the agent receives, so
// reordering would change the meaning of a stored index.
constexpr std::array<std::string_view, kTargetTypes> kTargetTypeKeys = {"time", "xid", "lsn", "name"};

// Needs panel.addr to be set, as it is dereferenced unchecked. The result is a reference, not a
// copy.
const std::string& host_of(const BackupPanel& panel) { return panel.addr->host; }

// A failure found in a status-200 reply is kept on its request, which is
// gone by now, so that the mark stays until the next request of the field.
void keep_failure(std::optional<agent::PendingRequest>& field, agent::ViewReply& reply) {
    // Logged before unescaping, so the log keeps the detail as received, while the mark and the
    // returned reply carry the readable form.
    log::error(kBackupTarget, "{} -> {}", reply.name, reply.detail);
    reply.detail = text::unescape_output_owned(std::move(reply.detail));
    // Name and detail are copied, not moved, because the caller still returns this reply.
    field = agent::PendingRequest{reply.name, reply.detail, {}, 1};
}

}  // namespace

std::uint32_t clamp_hold_days(std::int64_t days) {
    // Clamps in 64 bits before narrowing: 4294967296 becomes 4294967295, where a bare cast would
    // give 0.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(days, 0, kMaxHoldDays));
}

std::string_view dry_run_flag(bool dry_run) { return dry_run ? "--dry-run" : ""; }

std::string_view target_type_key(std::uint8_t index) {
    // Index 2 gives "lsn"; index 4 is past the end and gives "time".
    return kTargetTypeKeys[index < kTargetTypes ? index : 0];
}

void send_remove_hold(BackupPanel& panel) {
    json::Writer params;
    // dry_run is sent in either case, as an empty text when off. The list is not fetched here:
    // after_backup_remove does that once the reply has decoded.
    params.begin_object()
        .member("backups_dir", panel.backups_dir)
        .member("hold_days", panel.hold_days)
        .member("dry_run", dry_run_flag(panel.dry_run))
        .end_object();
    panel.agent->send_params_only(host_of(panel), "backup-remove-hold", params.text(), panel.remove_request);
    panel.confirm_open = false;
}

void send_remove_wal(BackupPanel& panel) {
    json::Writer params;
    params.begin_object().member("backups_dir", panel.backups_dir).member("dry_run", dry_run_flag(panel.dry_run)).end_object();
    // Uses the same field as the other removals, so poll_remove_request serves this reply too.
    panel.agent->send_params_only(host_of(panel), "backup-remove-wal", params.text(), panel.remove_request);
    panel.confirm_open = false;
}

void send_remove_backup(BackupPanel& panel, std::string backup_id) {
    panel.agent->send_backup_item(
        host_of(panel), agent::PresetRequest::backup_item("backup-remove", panel.backups_dir, std::move(backup_id)),
        panel.remove_request);
    panel.confirm_open = false;
    // This fetch doesn't wait for the removal's reply. A successful reply makes
    // after_backup_remove fetch the list once more.
    fetch_backup_list(panel);
}

void send_validate(BackupPanel& panel, std::string backup_id) {
    // Goes into the log request, so poll_remove_request does not see its reply.
    panel.agent->send_backup_item(
        host_of(panel), agent::PresetRequest::backup_item("backup-validate", panel.backups_dir, std::move(backup_id)),
        panel.log_request);
}

std::optional<json::Error> after_backup_remove(BackupPanel& panel, std::string_view body) {
    auto output = agent::decode_body_as<std::string>(panel.agent.get(), agent::OnCode::EndSession, body,
                                                      agent::output_as_string);
    // The error text goes to the log view before the error is returned, and the list is left
    // alone, since no removal was reported as done.
    if (!output) {
        panel.set_log_output(output.error().text);
        return output.error();
    }
    panel.set_log_output(std::move(*output));
    fetch_backup_list(panel);
    return std::nullopt;
}

agent::ViewReply poll_remove_request(BackupPanel& panel) {
    bool decoded = false;
    agent::ViewReply reply = agent::poll_view_reply(panel.remove_request, kBackupTarget, "get_remove",
                                                    panel.agent->repaint_ctx, [&](std::string_view body) {
                                                        // Records that the callback ran, and with it that
                                                        // after_backup_remove has already set the log text.
                                                        decoded = true;
                                                        return after_backup_remove(panel, body);
                                                    });
    if (reply.state == State::DecodeFailed) {
        // A body that is not UTF-8 never reaches the decoder, yet the
        // operator reads every failed removal in the log view.
        if (!decoded) panel.set_log_output(reply.detail);
        // Comes after the log text is set, because it rewrites reply.detail in its unescaped form.
        keep_failure(panel.remove_request, reply);
    }
    return reply;
}

std::optional<BackupPanel::RestoreSnapshot> take_restore_snapshot(const BackupPanel& panel) {
    if (!panel.selected_backup) return std::nullopt;
    // Copies the values, so edits made while the directory is being checked don't alter the
    // restore. The initialisers are positional and must follow the member order of
    // RestoreSnapshot.
    return BackupPanel::RestoreSnapshot{panel.backups_dir,   *panel.selected_backup, panel.target_dir,
                                        panel.restore_mode,  panel.to_latest,        panel.target_type,
                                        panel.target_value};
}

void apply_restore_dir(BackupPanel& panel) {
    // Replaces the earlier snapshot even when no backup is selected. It is then empty, and
    // start_backup_restore sends nothing.
    panel.restore_snapshot = take_restore_snapshot(panel);
    // Cleared before sending, so the listing of an earlier directory doesn't stand beside the new
    // check.
    panel.set_dir_listing({});
    json::Writer params;
    params.begin_object().member("dir_name", panel.target_dir).end_object();
    panel.agent->send_params_only(host_of(panel), "dir-make-list", params.text(), panel.dir_request);
}

void start_backup_restore(BackupPanel& panel) {
    if (!panel.restore_snapshot) return;
    const BackupPanel::RestoreSnapshot& s = *panel.restore_snapshot;
    const bool pitr = s.mode == BackupPanel::RestoreMode::PointInTime;
    json::Writer params;
    params.begin_object()
        .member("backups_dir", s.backups_dir)
        .member("backup_id", s.backup_id)
        .member("target_data_directory", s.target_dir);
    // A point-in-time restore sends a kind and a value, for example target_type "xid" for index 1.
    // The other mode sends to_last_lsn in either case, as the latest flag or as a single blank,
    // not an empty text.
    if (pitr)
        params.member("target_type", target_type_key(s.target_type)).member("target_value", s.target_value);
    else
        params.member("to_last_lsn", s.to_latest ? std::string_view("--target-lsn=latest") : std::string_view(" "));
    params.end_object();
    panel.agent->send_params_only(host_of(panel), pitr ? "backup-restore-pitr" : "backup-restore", params.text(),
                                  panel.log_request);
}

// "total 0" with a line break after it matches. A completely empty output does not, so it counts
// as a listing and leads to the confirmation, not straight to a restore.
bool is_empty_listing(std::string_view output) { return text::trim_unicode_space(output) == "total 0"; }

DirCheck decode_dir_listing(agent::Agent& agent, std::string_view body) {
    auto output = agent::decode_body_as<std::string>(&agent, agent::OnCode::EndSession, body, agent::output_as_string);
    if (!output) return {DirCheck::Kind::Error, std::move(output.error().text)};
    // The test must come first, as both returns move the text away.
    if (is_empty_listing(*output)) return {DirCheck::Kind::Empty, std::move(*output)};
    return {DirCheck::Kind::Listing, std::move(*output)};
}

agent::ViewReply poll_dir_request(BackupPanel& panel) {
    // Declared outside the callback so that the decoded listing is still there when the reply's
    // state is examined.
    std::optional<DirCheck> check;
    agent::ViewReply reply = agent::poll_view_reply(
        panel.dir_request, kBackupTarget, "get_backup_make_ls", panel.agent->repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            check = decode_dir_listing(*panel.agent, body);
            // Handing the error back makes the poll report DecodeFailed instead of Decoded.
            if (check->kind == DirCheck::Kind::Error) return json::Error{check->text};
            return std::nullopt;
        });
    if (reply.state == State::Decoded) {
        // In the Decoded state the callback has run, so check holds a value, and its kind is Empty
        // or Listing.
        if (check->kind == DirCheck::Kind::Empty) {
            start_backup_restore(panel);
        } else {
            panel.set_dir_listing({BackupPanel::DirListing::Kind::Listing, std::move(check->text)});
            panel.confirm_open = true;
        }
    } else if (reply.state == State::DecodeFailed) {
        // Uses reply.detail and not check, which stays empty when the body never reached the
        // decoder. The text is stored before keep_failure unescapes it.
        panel.set_dir_listing({BackupPanel::DirListing::Kind::Error, reply.detail});
        panel.confirm_open = true;
        keep_failure(panel.dir_request, reply);
    }
    return reply;
}

}  // namespace velk::tree::instance::backup
