#pragma once
// The plans tab of a database node: the form with its switches, editor and
// Explain button above, the view row, the summary, the chosen node's fields
// and the plan as a nested list or a graph below. The drawing is thin: the
// request and its reply are request.h's. GUI thread only.
#include "graph_view/graph_view.h"
#include "info_rows/language.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/state.h"

#include <cstdint>
#include <span>

namespace velk::ui {
class FileDialog;
}

namespace velk::tree::instance::database::plans {

// The whole tab as the database panel shows it: a resizable top panel with
// `plans_tab`, then `plan_views_area` with the metrics the form offers.
void show_plans_tab(PlansState& state, const info_rows::Language& lang, ui::FileDialog& dialog);

// The upper area: the form in a right side panel; the rest holds the history.
void plans_tab(PlansState& state, const info_rows::Language& lang, ui::FileDialog& dialog);
// The switch row, the SQL editor and the Explain row.
void new_plan_request_form(PlansState& state, const info_rows::Language& lang);
// The checkbox row; Buffers, WAL and Timing are greyed while Analyze is off.
void explain_analyze_options(ExplainForm& form, const info_rows::Language& lang);
// The Explain button and the request's state; handles a reply that arrived.
void explain_request(const info_rows::Language& lang, PlansState& state);

// The lower area: the view row, a separator, the side panels and the plan.
void plan_views_area(PlansState& state, const info_rows::Language& lang, std::span<const HeatMetric> offered,
                     ui::FileDialog& dialog);
// Summary and heat toggles (heat only while a metric is offered), list or graph.
void plans_subtabs(std::uint8_t& view_mode, bool& show_summary, bool& show_heat, const info_rows::Language& lang,
                   std::span<const HeatMetric> offered);
// The graph with its toolbar, or the plan as nested rows.
void plans_graph_view(graph_view::GraphView& graph, std::uint8_t view_mode, ui::FileDialog& dialog);
// The chosen node's title and field rows.
void db_plan_node_detail(graph_view::GraphNode& node);

// The document-level facts of a plan: settings, identifier, times, planning
// buffers and triggers.
void plan_summary_view(const Explain& document);
void plan_summary_buffers(const PlanBuffers& buffers);
void plan_summary_trigger_list(std::span<const ExplainTrigger> triggers);
void plan_summary_triggers(const ExplainTrigger& trigger);

}  // namespace velk::tree::instance::database::plans
