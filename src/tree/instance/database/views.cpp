// The requests of the database's sessions and profiling views (their
// replies, lists and drawing belong to those views and are not here yet), and
// the console and plans tabs.
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/database/plans/tab.h"
#include "ui/gtk_file_dialog.h"

namespace velk::tree::instance::database {

namespace {

// A preset without parameters, with its block, to the block's host.
void send_plain(const agent::Agent& agent, std::string name, const agent::ConnStr& block,
                std::optional<agent::PendingRequest>& field) {
    agent.send_preset(block.host, agent::PresetRequest{std::move(name), block}, field);
}

}  // namespace

namespace sessions {

void request_active_sessions(SessionsState& state) {
    send_plain(*state.agent, "active-sessions", state.conn_str, state.request);
}

void show_sessions_tab(SessionsState&) {}

}  // namespace sessions

namespace profiling {

void request_profiled_queries(ProfilingState& state) {
    send_plain(*state.agent, "sql-profile-queries", state.conn_str, state.request);
}

void profiling_panel(ProfilingState&) {}

}  // namespace profiling

}  // namespace velk::tree::instance::database

namespace velk::tree::instance::database {

bool has_console(const Database&) { return true; }

void show_console(Database& db, Tree&, const info_rows::Language& lang) {
    db.sql.file_dialog = db.agent()->file_dialog;
    db.sql.show(lang);
}

void show_plans(Database& db, Tree&, const info_rows::Language& lang) {
    if (ui::FileDialog* dialog = db.agent()->file_dialog) {
        plans::show_plans_tab(db.plans, lang, *dialog);
        return;
    }
    // Tests and tools without the application: the desktop's own dialog.
    ui::GtkFileDialog fallback;
    plans::show_plans_tab(db.plans, lang, fallback);
}

}  // namespace velk::tree::instance::database
