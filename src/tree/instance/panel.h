#pragma once
// The instance panel: the tab strip above and the selected tab below; the
// information tab's settings rows, edit rows, membership and server
// control. GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/instance.h"

#include <array>
#include <span>
#include <string_view>

namespace velk::tree::instance {

// The tabs shown, in strip order: metrics only while the stored settings use it.
std::span<const InstanceTab> shown_tabs(bool use_metrics);
// The key of a tab's caption ("HBA" is not translated and has none).
std::string_view tab_key(InstanceTab tab);
// A click on a tab, also on the one selected: it becomes the selected tab,
// then its request goes out (the info tab's is the instance refresh).
void select_tab(Instance& inst, InstanceTab tab);
// Outside edit mode the settings' edit copy is dropped, so an abandoned edit
// never rides along with a later update of the node.
void drop_abandoned_edit(Instance& inst);

void instance_tabs(Instance& inst, const info_rows::Language& lang);
void instance_info_rows(const InstanceInfo& info, const info_rows::Language& lang);
void backups_dir_edit_row(std::string& value, const info_rows::Language& lang);
void pgdata_edit_row(std::string& value, const info_rows::Language& lang);
void role_edit_row(InstanceRole& role, const info_rows::Language& lang);
void show_info_tab(Instance& inst, Tree& tree, const info_rows::Language& lang);

}  // namespace velk::tree::instance
