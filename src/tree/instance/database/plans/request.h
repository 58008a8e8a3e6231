#pragma once
// The explain request of the plans tab: the heat metrics the current
// switches offer, the hand-over of a query from elsewhere, sending, and the
// handling of the reply. No drawing here. GUI thread only.
#include "agent/view_reply.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/state.h"

#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::plans {

inline constexpr std::string_view kPlansTarget = "velk::tree::instance::database::plans";
inline constexpr std::string_view kNoExplanation = "No explanation";

// The metrics that the view row and the heat panel offer for these switches,
// in the order they are offered. Buffers, WAL and timing only count while
// analyze is on, as only then does the server report their values.
std::vector<HeatMetric> offered_heat_metrics(const ExplainForm& form);

// A query handed over from elsewhere (the session query viewer) replaces the
// editor text; the switches stay as they are.
void take_explain_query(PlansState& state, std::string sql);

// Sends "explain-analyze" for the form as it is now, replacing any earlier
// request (its reply, if it comes, is never read).
void send_explain(PlansState& state);

// Takes the reply once it has arrived. On a readable output the documents,
// the history and the graph change; every failure is logged once and kept in
// `explain_pending` until the next send. The returned state is what the mark
// beside the button shows in this frame (a decode failure as `DecodeFailed`
// with the unescaped message, "No explanation" among them).
// `target` is the log target of the view that owns the state.
agent::ViewReply poll_explain(PlansState& state, std::string_view target = kPlansTarget);

// Empties the plan graph and its chosen node, keeping the layout direction.
void clear_plan_graph(PlansState& state);

}  // namespace velk::tree::instance::database::plans
