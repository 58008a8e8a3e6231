#pragma once
// The space state of a database node: its connection block, its bloat lists,
// its tables' frozen-XID horizons and the choices of its sub-tab strip and
// bloat switch; and the clicks that choose and send. GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "tree/instance/database/space/bloat/bloat_lists.h"
#include "tree/instance/database/space/frozen/horizons_tables.h"

#include <cstdint>
#include <memory>

namespace velk::tree::instance::database {
class Database;
}

namespace velk::tree::instance::database::space {

enum class SpaceTab : std::uint8_t { Overview = 0, Bloating = 1, Freezing = 2 };
enum class BloatView : std::uint8_t { Tables = 0, Indexes = 1 };

struct DatabaseSpace {
    // Names the database: the instance's host and port, its current name.
    agent::ConnStr conn_str;
    bloat::BloatLists bloat;
    frozen::TableHorizons horizons;
    // None until the database binds its instance's: a list of thousands of
    // databases holds one of these each, and an Agent of its own is costly.
    agent::AgentHandle agent;
    BloatView bloat_view = BloatView::Tables;
    SpaceTab tab = SpaceTab::Overview;
};

// Points the state at the node's Agent and connection block, when the node
// is made and whenever its name or address changes.
void bind_space(DatabaseSpace& space, const agent::AgentHandle& agent, const agent::ConnStr& conn_str);

// A click on a sub-tab, also on the one already chosen: chooses it and
// sends its presets (the tables' list before the indexes'; nothing for the
// overview).
void click_space_tab(Database& db, SpaceTab clicked);
// A click on the bloat switch: chooses the list and sends it alone.
void click_bloat_view(DatabaseSpace& space, BloatView clicked);
// The presets of the chosen sub-tab; false for the overview, whose data
// comes with the database's own load.
bool request_space_tab(Database& db);

}  // namespace velk::tree::instance::database::space
