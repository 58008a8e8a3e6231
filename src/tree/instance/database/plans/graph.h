#pragma once
// An explained plan as a graph for the graph view: one numbered node per plan
// node (the root 0, the others in pre-order), linked to its parent and
// children, titled with its type and tinted by the heat of the selected
// history entry. GUI thread only.
#include "graph_view/graph_node.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/plan.h"
#include "tree/instance/database/plans/rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::plans {

struct Explain;
struct PlansState;

// The glyph of the node's type, one blank, and its label ("????" for Unknown).
std::string plan_node_title(const Plan& plan);

// A graph node's payload: a copy of one plan node without its children,
// sharing its colour and heat cells; the title is kept ready, the detail rows
// are formatted the first time the body is drawn.
class PlanPayload : public graph_view::GraphPayload {
public:
    explicit PlanPayload(Plan plan);
    // The copy made in place: a node is some kilobytes of members.
    struct CopyOf {
        const Plan& original;
    };
    explicit PlanPayload(CopyOf of);

    std::string_view payload_title() const override { return title_; }
    // Relation, index and one row per enabled heat range.
    void payload_body() override;
    graph_view::Rgba payload_colour() const override;
    // The one-line heat summary after the list row's title.
    void payload_row_extra() override;

    const std::vector<PlanRow>& rows();

    Plan plan;

private:
    std::string title_;
    std::optional<std::vector<PlanRow>> rows_;
};

// The colour of `value` within one range's display span: hue 0.3 at its
// minimum down to 0 at its maximum, the value clamped into the span; fully
// transparent when the span is empty.
PlanColour heat_range_colour(const HeatRange& range, double value);

// The heat marker: a filled circle one text height wide, in `colour`; it
// takes its place also when the colour is transparent.
void heat_marker(PlanColour colour);

// One row of a node window: the marker in the colour of `value`, the
// metric's name, `text` (the value as `plan_node_metric_text` writes it).
void plan_node_heat_row(const HeatRange& range, double value, std::string_view text);

// Adds `plan` and its whole subtree below `parent`, each under the smallest
// id from 1 up not yet in `nodes`, in pre-order.
void add_plan_nodes(const std::shared_ptr<graph_view::GraphNode>& parent, const Plan& plan,
                    graph_view::NodeMap& nodes);

// Replaces the state's plan graph by the graph of the document's plan,
// keeping the layout direction, then widens and applies the selected entry's
// heat. Never fails.
void build_plan_graph(PlansState& state, const Explain& document);

}  // namespace velk::tree::instance::database::plans
