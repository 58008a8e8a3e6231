#include "tree/instance/tab_stubs.h"

#include "log/log.h"

namespace velk::tree::instance {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance";

void not_yet(std::string_view what) { log::debug(kTarget, "{}: not available yet", what); }

}  // namespace

void fetch_backup_list(Instance&) { not_yet("fetch_backup_list"); }
void fetch_backup_settings(Instance&) { not_yet("fetch_backup_settings"); }

void show_backup_tab(Instance&, const info_rows::Language&) {}
void show_metrics_tab(MetricsPanel&, const info_rows::Language&) {}

}  // namespace velk::tree::instance
