#pragma once
// The metrics tab's drawing: the top row (range, fetch, summary, clear and
// the marks of every request), the side panel with the metric tree, the
// chart of the picked metric, the per-unit summary plots and the
// collector's configuration table. Thin: every decision is in metrics_tab.h.
#include "info_rows/language.h"
#include "tree/instance/metrics/metrics_tab.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace velk::tree::instance {

// The whole tab, every frame while it is selected.
void show_metrics_tab(MetricsPanel& panel, const info_rows::Language& lang);

namespace metrics {

void show_metrics_panel(MetricsPanel& panel, const info_rows::Language& lang);
void show_metrics_side_panel(MetricsPanel& panel, const info_rows::Language& lang);
void show_metrics_config(MetricsPanel& panel, const info_rows::Language& lang);

// The view of one metric: heading, comment, toggles, and its own plot;
// a toggle's removal takes effect after the view is drawn.
void time_series_plot(MetricsPanel& panel, const std::shared_ptr<MetricEntry>& metric,
                      const info_rows::Language& lang, std::uint32_t link_group);
// The toggles; returns the pair a click on a selected toggle unmarks.
std::optional<ChartKey> metrics_chart_section(MetricsPanel& panel, const std::shared_ptr<MetricEntry>& metric,
                                              const info_rows::Language& lang);
void metric_chart_heading(const MetricEntry& metric);
void plot_show(plot::PlotContext& context, const SummaryGroup& group, const Charts& charts, std::uint32_t link_group);
void summary_plot_panel(plot::PlotContext& context, const SummaryGroup& group, const Charts& charts,
                        std::uint32_t link_group);

}  // namespace metrics

}  // namespace velk::tree::instance
