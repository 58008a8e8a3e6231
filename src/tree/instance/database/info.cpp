// The database's own load, "db-info", and the requests a refresh sends for
// the selected view.
#include "agent/decode.h"
#include "agent/view_reply.h"
#include "log/log.h"
#include "text/unescape.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/info.h"
#include "ui/request_mark.h"

#include <imgui.h>

namespace velk::tree::instance::database {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance::database";
constexpr std::string_view kDbInfo = "db-info";

}  // namespace

// Builds the connection block anew from the instance's cell, not from conn_str. The reply arrives
// in `info_request`, where poll_info takes it.
void Database::fetch() {
    const net::AddressCell& cell = own_addr;
    agent::ConnStr block = agent::ConnStr::from_address(cell, "velk");
    const std::string host = cell->host;
    // Cleared before the agent check, so the old error goes away even when nothing can be sent.
    info_error.reset();
    if (!header().agent) return;  // a row not yet bound to its instance
    header().agent->send_preset_oid(host, agent::presets::PresetOid{std::string(kDbInfo), std::move(block), oid()},
                                    info_request);
}

void Database::refresh() {
    switch (tab) {
        case DatabaseTab::Space:
            // A false result means that the space view leaves the load to "db-info".
            if (!space::request_space_tab(*this)) fetch();
            return;
        case DatabaseTab::Sessions: sessions::request_active_sessions(sessions); return;
        case DatabaseTab::Plans: return;
        case DatabaseTab::Profiling: profiling::request_profiled_queries(profiling); return;
        case DatabaseTab::Info:
        case DatabaseTab::Sql: fetch(); return;
    }
    // Reached only with a tab value outside the enumerators, since each case above returns.
    fetch();
}

agent::ViewReply poll_info(Database& db) {
    using State = agent::ViewReply::State;
    // Repeats the stored error on later polls, once the reply that caused it is gone. A request in
    // hand takes precedence over it.
    if (!db.info_request && db.info_error) {
        agent::ViewReply kept;
        kept.state = State::Failed;
        kept.name = std::string(kDbInfo);
        kept.detail = *db.info_error;
        return kept;
    }
    // The reply is decoded into a separate node, set only when the whole record has read. A bad
    // reply therefore cannot touch the values on display, and of a good one only the statistics
    // and special settings are taken; its identity and header are dropped with the node.
    std::shared_ptr<Database> read;
    agent::ViewReply reply = agent::poll_view_reply(
        db.info_request, kTarget, "get_info", db.repaint_ctx(),
        [&](std::string_view body) -> std::optional<json::Error> {
            return agent::decode_body(nullptr, agent::OnCode::OutputOnly, body,
                                      [&](const json::Value& output) -> std::optional<json::Error> {
                                          auto record = read_database(output);
                                          if (!record) return record.error();
                                          read = std::move(*record);
                                          return std::nullopt;
                                      });
        });
    if (reply.state == State::Decoded && read) {
        db.stats = std::move(read->stats);
        db.special_settings = std::move(read->special_settings);
    } else if (reply.state == State::DecodeFailed) {
        // The log gets the detail as it came; the unescaped text is for the mark and for
        // info_error, which keeps it for the next polls.
        log::error(kTarget, "DataBase parse error: {}", reply.detail);
        log::error(kTarget, "{} -> {}", reply.name, reply.detail);
        reply.detail = text::unescape_output(reply.detail);
        db.info_error = reply.detail;
    }
    return reply;
}

void Database::poll_panel() {
    using State = agent::ViewReply::State;
    const agent::ViewReply reply = poll_info(*this);
    // Called only when a mark follows. Otherwise the next item drawn, whatever it is, would be
    // pulled up onto the header row.
    if (reply.state != State::None && reply.state != State::Decoded) ImGui::SameLine();
    switch (reply.state) {
        case State::Pending: ui::request_mark(ui::RequestMark::Pending, reply.name, {}); break;
        case State::Failed:
        case State::DecodeFailed: ui::request_mark(ui::RequestMark::Failed, reply.name, reply.detail); break;
        case State::HttpFailed:
            ui::request_mark(ui::RequestMark::HttpFailed, reply.name, reply.detail, reply.body);
            break;
        case State::None:
        case State::Decoded: break;
    }
}

}  // namespace velk::tree::instance::database
