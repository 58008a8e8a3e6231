/*
 * Sends the backup tab's requests through the panel's agent and turns their replies into panel
 * state. A fetch puts its pending request into a field of the panel, and the matching poll reads
 * that field, decodes the body and replaces the list, the settings or the log text. A started
 * backup uses the log's field, so its reply comes in through the log poll. A body that does not
 * decode leaves the earlier data in place and puts the failure back into the field. The panel's
 * agent and address are dereferenced unchecked, so both must be set before a request is sent.
 */
#include "tree/instance/backup/requests.h"

#include "agent/conn_str.h"
#include "agent/decode.h"
#include "agent/presets/preset_request.h"
#include "log/log.h"
#include "text/unescape.h"
#include "tree/instance/backup/decode.h"

#include <algorithm>
#include <utility>

namespace velk::tree::instance::backup {

namespace {

using State = agent::ViewReply::State;

constexpr std::string_view kListPreset = "backup-list";
constexpr std::string_view kSettingsPreset = "backup-settings";
constexpr std::string_view kLogPreset = "backup-log";

// A failed decode is logged once and then kept like a transport failure,
// so its mark stays on show until the next request replaces it.
void keep_decode_failure(std::optional<agent::PendingRequest>& field, agent::ViewReply& reply) {
    // The log gets the detail as it came, before it is unescaped for the panel. The field is
    // filled last, so the kept request and the returned reply carry the same text.
    velk::log::error(kBackupTarget, "{} -> {}", reply.name, reply.detail);
    reply.detail = text::unescape_output_owned(std::move(reply.detail));
    field = agent::PendingRequest{reply.name, reply.detail, {}, 1};
}

agent::ViewReply finish(std::optional<agent::PendingRequest>& field, agent::ViewReply reply) {
    if (reply.state == State::DecodeFailed) keep_decode_failure(field, reply);
    return reply;
}

}  // namespace

void fetch_backup_list(BackupPanel& panel) {
    panel.agent->send_backup_dir(panel.addr->host, agent::presets::BackupDir{std::string(kListPreset), panel.backups_dir},
                                 panel.list_request);
}

void fetch_backup_settings(BackupPanel& panel) {
    panel.agent->send_preset(
        panel.addr->host,
        agent::PresetRequest{std::string(kSettingsPreset), agent::ConnStr::from_address(panel.addr, "velk")},
        panel.settings_request);
}

void fetch_backup_log(BackupPanel& panel) {
    panel.agent->send_backup_dir(panel.addr->host, agent::presets::BackupDir{std::string(kLogPreset), panel.backups_dir},
                                 panel.log_request);
}

void start_backup(BackupPanel& panel, BackupKind::Type kind) {
    const char* preset = kind == BackupKind::Type::Full ? "backup-full" : "backup-incremental";
    panel.agent->send_backup_create(
        panel.addr->host,
        agent::PresetRequest::backup_create(preset, panel.backups_dir, panel.data_dir, panel.addr->port,
                                            agent::presets::BackupOptions{panel.comment, panel.compress}),
        panel.log_request);
    // Cleared after the request is built from them; done earlier, the backup would be sent with an
    // empty comment and no compression.
    panel.comment.clear();
    panel.compress = false;
}

void take_backup_list(BackupPanel& panel, std::vector<BackupFile> backups) {
    // back() on an empty vector is undefined, so the fallback below needs at least one row.
    if (!backups.empty()) {
        // Having no choice counts as not listed. With rows a, b, c, a choice of b stays, while a
        // choice of x, or none, becomes c.
        const bool still_listed =
            panel.selected_backup && std::any_of(backups.begin(), backups.end(), [&](const BackupFile& b) {
                return b.identifier == *panel.selected_backup;
            });
        if (!still_listed) panel.selected_backup = backups.back().identifier;
    }
    // The texts are built before the move empties the list they are read from. Text i belongs to
    // backup i.
    panel.backup_texts = backup_row_texts(backups);
    panel.backups = std::move(backups);
}

agent::ViewReply poll_backup_list(BackupPanel& panel) {
    // The decoded list waits here until the poll has returned, so a failed decode changes neither
    // the table nor the choice.
    std::optional<std::vector<BackupFile>> taken;
    agent::ViewReply reply = agent::poll_view_reply(
        panel.list_request, kBackupTarget, "get_list", panel.agent->repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            auto list = decode_backup_list(body);
            if (!list) return list.error();
            taken = std::move(*list);
            return std::nullopt;
        });
    if (taken) take_backup_list(panel, std::move(*taken));
    return finish(panel.list_request, std::move(reply));
}

agent::ViewReply poll_backup_settings(BackupPanel& panel) {
    agent::Agent& agent = *panel.agent;
    agent::ViewReply reply = agent::poll_view_reply(
        panel.settings_request, kBackupTarget, "get_settings", agent.repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            auto settings = decode_backup_settings(agent, body);
            if (!settings) {
                // Logged here with the name of the decoded type; finish logs a failed decode again
                // with the request's name.
                velk::log::error("velk::agent", "{}: parse error: {}", kSettingsTypeName, settings.error().text);
                return settings.error();
            }
            panel.settings = std::move(*settings);
            panel.settings_cache.invalidate();
            return std::nullopt;
        });
    return finish(panel.settings_request, std::move(reply));
}

agent::ViewReply poll_backup_log(BackupPanel& panel) {
    agent::Agent& agent = *panel.agent;
    agent::ViewReply reply = agent::poll_view_reply(
        panel.log_request, kBackupTarget, "get_log", agent.repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            auto output = agent::decode_body_as<std::string>(&agent, agent::OnCode::EndSession, body,
                                                             agent::output_as_string);
            if (!output) {
                velk::log::error("velk::agent", "{}: parse error: {}", kLogTypeName, output.error().text);
                return output.error();
            }
            panel.set_log_output(std::move(*output));
            return std::nullopt;
        });
    return finish(panel.log_request, std::move(reply));
}

}  // namespace velk::tree::instance::backup
