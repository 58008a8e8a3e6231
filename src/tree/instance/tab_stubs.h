#pragma once
// The requests and views of the tabs that their own subsystems draw inside
// the instance panel (SQL console, server logs, backups, space, metrics,
// plan cache). Until those land each one only leaves a debug record, so a
// click on its tab is still traceable. GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/tab_states.h"

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance {

class Instance;

void fetch_backup_list(Instance& inst);
void fetch_backup_settings(Instance& inst);

void show_backup_tab(Instance& inst, const info_rows::Language& lang);
void show_metrics_tab(MetricsPanel& panel, const info_rows::Language& lang);

}  // namespace velk::tree::instance
