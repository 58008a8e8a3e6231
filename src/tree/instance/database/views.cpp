// The requests of the database's space views (their replies, lists and
// drawing belong to those views and are not here yet), and the console,
// sessions and plans tabs.
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/database/plans/tab.h"
#include "tree/space/chart.h"
#include "ui/gtk_file_dialog.h"

namespace velk::tree::instance::database {

namespace {

// A preset without parameters, with its block, to the block's host.
void send_plain(const agent::Agent& agent, std::string name, const agent::ConnStr& block,
                std::optional<agent::PendingRequest>& field) {
    agent.send_preset(block.host, agent::PresetRequest{std::move(name), block}, field);
}

}  // namespace


void request_bloat_lists(Database& db) {
    send_plain(*db.bloat_agent, "bloat-table-list", db.conn_str, db.bloat_tables.request);
    send_plain(*db.bloat_agent, "bloat-index-list", db.conn_str, db.bloat_indexes.request);
}

void request_frozen_horizons(Database& db) {
    send_plain(*db.header().agent, "frozen-xid-table-horizon", db.conn_str, db.frozen.horizon_request);
}

void show_database_space(Database& db) {
    if (db.space_view == SpaceView::Overview) space::space_chart_ui(db.header());
}

}  // namespace velk::tree::instance::database

namespace velk::tree::instance::database {

bool has_console(const Database&) { return true; }

void show_console(Database& db, Tree&, const info_rows::Language& lang) {
    db.sql.file_dialog = db.agent()->file_dialog;
    db.sql.show(lang);
}

void show_sessions(Database& db, const info_rows::Language& lang) {
    if (ui::FileDialog* dialog = db.agent()->file_dialog) {
        sessions::show_sessions_tab(db.sessions, lang, *dialog);
        return;
    }
    ui::GtkFileDialog fallback;
    sessions::show_sessions_tab(db.sessions, lang, fallback);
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
