/*
 * Connects the space tabs of a database to the requests that fill them. Binding supplies the agent
 * and connection block; a click then stores the choice and sends the matching presets, and
 * `request_space_tab` sends them again for the tab already chosen.
 */
#include "tree/instance/database/space/database_space.h"

#include "tree/instance/database/database.h"

namespace velk::tree::instance::database::space {

void bind_space(DatabaseSpace& space, const agent::AgentHandle& agent, const agent::ConnStr& conn_str) {
    space.agent = agent;
    // The index list polls and decodes through its own handle, so it must change together with the
    // one above.
    space.bloat.indexes.agent = agent;
    space.conn_str = conn_str;
}

namespace {

void send_tab(Database& db, SpaceTab tab) {
    DatabaseSpace& space = db.space;
    const agent::AgentHandle& agent = db.header().agent;
    switch (tab) {
        case SpaceTab::Overview: return;
        case SpaceTab::Bloating:
            // Both lists are requested whichever bloat view is showing.
            bloat::tables::request_bloat_table_list(space.bloat.tables, agent, space.conn_str);
            bloat::indexes::request_bloat_index_list(space.bloat.indexes, agent, space.conn_str);
            return;
        case SpaceTab::Freezing: frozen::request_frozen_horizons(space.horizons, agent, space.conn_str); return;
    }
}

}  // namespace

void click_space_tab(Database& db, SpaceTab clicked) {
    db.space.tab = clicked;
    send_tab(db, clicked);
}

void click_bloat_view(DatabaseSpace& space, BloatView clicked) {
    space.bloat_view = clicked;
    if (clicked == BloatView::Indexes)
        bloat::indexes::request_bloat_index_list(space.bloat.indexes, space.agent, space.conn_str);
    else
        bloat::tables::request_bloat_table_list(space.bloat.tables, space.agent, space.conn_str);
}

// True means the tab has presets, not that they were sent: without an agent the request functions
// return early.
bool request_space_tab(Database& db) {
    const SpaceTab tab = db.space.tab;
    if (tab != SpaceTab::Bloating && tab != SpaceTab::Freezing) return false;
    send_tab(db, tab);
    return true;
}

}  // namespace velk::tree::instance::database::space
