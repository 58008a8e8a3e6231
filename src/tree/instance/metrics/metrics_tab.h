#pragma once
// The metrics tab of an instance: the time range, the metric tree built from
// the collector's list, the charted (metric, extension) pairs with their
// points, the per-unit summary groups, and the tab's requests with the
// taking of their replies. The instance node owns one; GUI thread only.
// Nothing here draws (panel.h does), so the whole road runs without a window.
//
// Every reply goes through the agent client's shared decoder: a non-zero
// result code ends the session. Each request is polled on its own, so one
// failure never holds back another's reply.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "agent/view_reply.h"
#include "net/socket_address.h"
#include "plot/plot.h"
#include "plot/plot_model.h"
#include "tree/instance/metrics/records.h"
#include "ui/panels.h"
#include "ui/time_picker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::tree::instance {

inline constexpr std::string_view kMetricsTarget = "velk::tree::instance::metrics";

// The "to" picker is the moment the tab was made, the "from" picker midnight
// of that day.
struct TimeRange {
    ui::TimePicker to = ui::TimePicker::now();
    ui::TimePicker from = ui::TimePicker::start_of_day(to);
};

namespace metrics {

// One listed metric, shared by its tree node, its charts and the selection.
struct MetricEntry {
    std::string label;  // last '.' segment of the name
    std::string metric_name;
    std::string comment;
    std::int32_t unit_coeff = 0;
    MetricUnit unit = MetricUnit::Units;
    std::vector<std::string> name_ext_list;
};

MetricEntry make_metric_entry(const MetricParsed& parsed);

// One node of the tree of dotted metric names.
struct MetricGroup {
    std::string name;
    std::map<std::string, MetricGroup, std::less<>> children;
    std::shared_ptr<MetricEntry> metric;
    bool open = true;  // the group's header, open until the operator closes it
};

// The root "Metrics" with one path per metric name split at every '.'
// (empty segments kept); of two metrics with one name the later stays.
MetricGroup build_metric_tree(const std::vector<MetricParsed>& list);

// `filter` already lower-cased: empty matches; else a metric whose label
// holds it (byte-wise), or any child that matches.
bool metric_group_matches(const MetricGroup& group, std::string_view filter);

// (metric name, name extension)
using ChartKey = std::pair<std::string, std::string>;

struct ChartEntry {
    std::string label;  // the name, or name ":" extension
    std::map<Instant, double> points;
    // The points as the plot draws them (whole seconds, scaled), with their
    // min/max summary; made once per reply.
    plot::LineSummary line;
    std::optional<agent::PendingRequest> request;
    // Why the last reply did not read; shown until the pair is asked again.
    std::optional<std::string> error;
    agent::AgentHandle agent;
    std::shared_ptr<MetricEntry> metric;
};

std::string chart_label(std::string_view metric_name, std::string_view name_ext);

struct SummaryGroup {
    std::string name;  // the unit's symbol
    std::vector<ChartKey> items;
    MetricUnit unit = MetricUnit::Units;
};

using Charts = std::map<ChartKey, ChartEntry>;

// The points of a chart from its samples: scaled by the metric's unit and
// coefficient, ordered by instant, a later sample replacing an earlier one
// of the same instant.
std::map<Instant, double> chart_points(const MetricEntry& metric, const std::vector<TimeValueParsed>& samples);
// The plot's form of the points: x in whole seconds since the epoch.
plot::LineSummary chart_line(const std::map<Instant, double>& points);

// One row of the side panel's tree as it is drawn: a group header or a
// metric, at its depth.
struct TreeRow {
    MetricGroup* group = nullptr;
    int depth = 0;
};

}  // namespace metrics

struct MetricsPanel {
    agent::AgentHandle agent;
    net::AddressCell addr;
    std::string instance_name;
    TimeRange range;
    std::vector<metrics::MetricsConfig> config_rows;
    metrics::MetricGroup metric_tree;
    std::string filter;
    std::optional<agent::PendingRequest> config_request;
    std::optional<agent::PendingRequest> list_request;
    // Why the last reply of each did not read; shown until the next request.
    std::optional<std::string> config_error;
    std::optional<std::string> list_error;
    std::weak_ptr<metrics::MetricEntry> selected_metric;
    // The metric picked when "fetch" was pressed, held until the new list
    // comes, and the pairs it charted: picked and charted again from it.
    std::shared_ptr<metrics::MetricEntry> refetched_metric;
    std::vector<std::string> refetched_pairs;
    metrics::Charts charts;
    std::map<metrics::MetricUnit, metrics::SummaryGroup> summary;
    bool show_summary = false;
    bool show_config = false;

    // Drawing state: plot views, the side panel's width, and the rows of
    // the tree as last flattened for the filter and the open groups.
    plot::PlotContext plots;
    ui::PanelSize side{200.0f, 96.0f};
    std::uint64_t tree_generation = 0;
    std::vector<metrics::TreeRow> tree_rows;
    std::uint64_t rows_generation = ~std::uint64_t{0};
    std::string rows_filter;
};

using MetricsTab = MetricsPanel;

namespace metrics {

// Sends "metrics-data" for one pair over the current range, and records its
// chart (replacing one of the same pair) and the pair in its unit's group.
void request_metrics_data(MetricsPanel& panel, const std::shared_ptr<MetricEntry>& metric, std::string_view name_ext);
// Drops a pair's chart and every mention of it in the summary groups.
void remove_pair(MetricsPanel& panel, const ChartKey& key);
// "fetch": drops every chart and summary group, then asks again; the picked
// metric stays picked and its charts come again over the new range.
void fetch(MetricsPanel& panel);
// The metric of that name in the tree, if it lists one.
std::shared_ptr<MetricEntry> find_metric(const MetricGroup& root, std::string_view metric_name);
// "clear": drops every chart and summary group.
void clear_charts(MetricsPanel& panel);
// Whether any chart is of this metric.
bool has_chart(const Charts& charts, std::string_view metric_name);

// Take the replies when they are there; what to mark for each is returned.
agent::ViewReply poll_list(MetricsPanel& panel);
agent::ViewReply poll_chart(ChartEntry& chart);
agent::ViewReply poll_config(MetricsPanel& panel);

// The status-200 bodies, through the agent's decoder (a non-zero result
// code ends the session on `agent`).
json::Result<std::vector<MetricParsed>> decode_metric_list(agent::Agent& agent, std::string_view body);
json::Result<std::vector<TimeValueParsed>> decode_samples(agent::Agent& agent, std::string_view body);
json::Result<std::vector<MetricsConfig>> decode_config(agent::Agent& agent, std::string_view body);

// The visible rows of the tree for `filter` (lower-cased here): groups that
// match, closed groups without their rows, metrics whose label holds it.
std::vector<TreeRow> flatten_tree(MetricGroup& root, std::string_view filter);

}  // namespace metrics

}  // namespace velk::tree::instance
