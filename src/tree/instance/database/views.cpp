// The database's console, sessions and plans tabs.
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/database/plans/tab.h"
#include "ui/gtk_file_dialog.h"

namespace velk::tree::instance::database {

// Every database offers a console, so the argument plays no part in the answer.
bool has_console(const Database&) { return true; }

void show_console(Database& db, Tree&, const info_rows::Language& lang) {
    // The dialog pointer is stored again on each draw, before `show`, so the console works with
    // the agent's current one.
    db.sql.file_dialog = db.agent()->file_dialog;
    db.sql.show(lang);
}

void show_sessions(Database& db, const info_rows::Language& lang) {
    if (ui::FileDialog* dialog = db.agent()->file_dialog) {
        sessions::show_sessions_tab(db.sessions, lang, *dialog);
        return;
    }
    // The fallback lives on this stack frame, so the reference handed to the tab ends with this
    // call. It is built only when the agent has no dialog.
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
