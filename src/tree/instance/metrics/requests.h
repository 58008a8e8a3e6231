#pragma once
// The requests of the metrics tab. The collector's configuration is read
// from the instance through its own agent; the metric list and the samples
// live in the metrics database, reached through the settings' agent.
// GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "ui/time_picker.h"

#include <string>
#include <string_view>

namespace velk::tree::instance::metrics {

inline constexpr std::string_view kConfigPreset = "metrics-config-show";
inline constexpr std::string_view kListPreset = "metrics-list";
inline constexpr std::string_view kDataPreset = "metrics-data";

// The metrics database as the settings name it now: host, kvb port, the
// metrics database, user "velk", no password.
agent::ConnStr metrics_conn_str(const agent::Agent& agent);

// A text as an SQL string literal: quoted, every "'" doubled, because the
// collector's preset places it into its query as it is.
std::string sql_literal(std::string_view text);

// {"instance_name","start_dt","finish_dt"}
std::string list_params(std::string_view instance_name, const ui::TimePicker& from, const ui::TimePicker& to);
// The same, then "metric_name_list" and "metric_name_ext_list" for one pair.
std::string data_params(std::string_view instance_name, const ui::TimePicker& from, const ui::TimePicker& to,
                        std::string_view metric_name, std::string_view name_ext);

}  // namespace velk::tree::instance::metrics

namespace velk::tree::instance {

// Empties the tree and the configuration rows, then sends
// "metrics-config-show" to the instance and "metrics-list" to the settings'
// agent, each replacing its earlier request (and its kept error).
void request_metrics_config(MetricsPanel& panel);

}  // namespace velk::tree::instance
