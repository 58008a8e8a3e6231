#pragma once
// The instance panel's "space" tab: the Overview (databases or tablespaces
// chart), Bloating (the bloat list of every database, one table each) and
// Freezing (settings, available XIDs, running vacuums, database horizons)
// sub-tabs, and the requests their clicks send. Every view first takes its
// own reply, then draws; decode failures stay shown until the view's
// presets are sent again. GUI thread only.
#include "agent/conn_str.h"
#include "info_rows/language.h"
#include "tree/instance/database/space/list_status.h"
#include "tree/instance/maps.h"
#include "tree/instance/space/instance_space.h"

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance {

class Instance;

void show_instance_space(Instance& inst, Tree& tree, const info_rows::Language& lang);
void instance_space_tabs(Instance& inst, const info_rows::Language& lang);
void space_overview_switch(InstanceSpace& space, const info_rows::Language& lang);
void instance_bloat_switch(Instance& inst, const info_rows::Language& lang);
void show_instance_bloat(Instance& inst, Tree& tree, const info_rows::Language& lang);

// A click on a sub-tab, also on the one already chosen: chooses it and
// sends its presets.
void click_instance_space_tab(Instance& inst, std::uint8_t tab);
// A click on the bloat switch: chooses the list and sends it to every
// database.
void click_instance_bloat_view(Instance& inst, std::uint8_t view);

// Both bloat lists of every database, in ascending oid order. Each database
// is named by its stored name: a half-typed edit in the node editor must not
// reach the server as a database that does not exist.
void request_all_bloat_lists(Instance& inst);
// The four freezing presets; the shown figures and kept failures are
// emptied first, so nothing of the previous replies shows meanwhile.
void request_frozen_settings(Instance& inst, agent::ConnStr conn_str);

// The replies of the freezing presets, each request polled on its own: a
// failure of one never keeps another's reply from being taken.
database::space::ListStatus poll_frozen_settings(InstanceSpace& space);
database::space::ListStatus poll_available_xids(InstanceSpace& space);
database::space::ListStatus poll_vacuum_list(InstanceSpace& space);
database::space::ListStatus poll_db_horizons(InstanceSpace& space);

// The freezing sub-tab, top to bottom.
void show_frozen_settings(InstanceSpace& space, Tree& tree, const DatabaseMap& databases,
                          const info_rows::Language& lang);
void show_frozen_settings_section(const FrozenSettingsVec& settings, const info_rows::Language& lang);
// The marks of the available-XIDs and vacuum requests, in the current row.
void poll_space_xids(InstanceSpace& space);
void available_xids_rows(const AvailableXids& xids, const info_rows::Language& lang);
void vacuum_monitoring_section(const std::vector<VacuumMonitoring>& list, const info_rows::Language& lang);
void vacuum_progress_rows(const VacuumMonitoring& vacuum, const info_rows::Language& lang);
void show_frozen_db_horizons(InstanceSpace& space, Tree& tree, const DatabaseMap& databases,
                             const info_rows::Language& lang);
void frozen_xid_table_body(const std::vector<FrozenHorizonDB>& rows, const DatabaseMap& databases, Tree& tree);

}  // namespace velk::tree::instance
