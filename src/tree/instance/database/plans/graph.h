#pragma once
// An explained plan as a graph for the graph view: one numbered node per plan
// node (the root 0, the others in pre-order), linked to its parent and
// children, titled with its type and tinted by the heat of the selected
// history entry. GUI thread only.
#include "graph_view/graph_node.h"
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

    std::string_view payload_title() const override { return title_; }
    void payload_body() override;
    graph_view::Rgba payload_colour() const override;

    const std::vector<PlanRow>& rows();

    Plan plan;

private:
    std::string title_;
    std::optional<std::vector<PlanRow>> rows_;
};

// Adds `plan` and its whole subtree below `parent`, each under the smallest
// id from 1 up not yet in `nodes`, in pre-order.
void add_plan_nodes(const std::shared_ptr<graph_view::GraphNode>& parent, const Plan& plan,
                    graph_view::NodeMap& nodes);

// Replaces the state's plan graph by the graph of the document's plan,
// keeping the layout direction, then widens and applies the selected entry's
// heat. Never fails.
void build_plan_graph(PlansState& state, const Explain& document);

}  // namespace velk::tree::instance::database::plans
