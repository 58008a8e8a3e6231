#pragma once
// Drawing of an instance's config tab: the request's mark, the toolbar with
// "clear_filters" and the category chooser, and the settings table.
#include "info_rows/language.h"
#include "tree/instance/config/config_panel.h"

#include <imgui.h>

#include <span>

namespace velk::tree::instance::config {

// Polls the reply and draws the tab for one frame.
void show_config(ConfigPanel& panel, const info_rows::Language& lang);

void config_toolbar(ConfigPanel& panel, const info_rows::Language& lang);
void category_menu(std::string& category, const std::map<std::string, std::vector<ConfigSetting>>& settings);
// The table edits the filter record and the changed-only switch through its
// header. `rows` are chosen from `settings`, whose every row the columns
// fit, so neither the category nor a filter changes a width.
// `rows_version` changes when the settings come from a new reply,
// `filter_changes` when a changed filter chose the rows.
void config_table(std::span<const ConfigSetting* const> rows,
                  const std::map<std::string, std::vector<ConfigSetting>>& settings, ConfigSetting& filter,
                  bool& changed, float line_height, const info_rows::Language& lang, std::uint64_t rows_version = 0,
                  std::uint64_t filter_changes = 0);
void config_table_body(const ConfigSetting& row);

// The colour a value takes when it differs from its reset value: it must
// stand out from body text in either style.
ImU32 changed_value_colour();

}  // namespace velk::tree::instance::config
