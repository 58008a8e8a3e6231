#include "tree/instance/database/plans/graph.h"

#include "graph_view/geometry.h"
#include "graph_view/graph_view.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/labels.h"
#include "tree/instance/database/plans/state.h"
#include "ui/glyphs.h"
#include "ui/labels.h"

#include <utility>

namespace velk::tree::instance::database::plans {

std::string plan_node_title(const Plan& plan) {
    std::string out(ui::glyph_utf8(plan_node_type_code_point(plan.node_type)));
    out += ' ';
    out += plan_label(plan_node_type_name(plan.node_type));
    return out;
}

PlanPayload::PlanPayload(Plan p) : plan(std::move(p)), title_(plan_node_title(plan)) {}

const std::vector<PlanRow>& PlanPayload::rows() {
    if (!rows_) rows_ = plan_node_row_list(plan);
    return *rows_;
}

void PlanPayload::payload_body() {
    ui::text(title_);
    draw_plan_rows(rows());
}

graph_view::Rgba PlanPayload::payload_colour() const {
    if (!plan.colour) return {};
    const PlanColour c = *plan.colour;
    return graph_view::premultiply(c.r, c.g, c.b, c.a);
}

void add_plan_nodes(const std::shared_ptr<graph_view::GraphNode>& parent, const Plan& plan,
                    graph_view::NodeMap& nodes) {
    // An explicit stack keeps pre-order without one call per plan level.
    struct Step {
        std::shared_ptr<graph_view::GraphNode> parent;
        const Plan* plan;
    };
    std::vector<Step> pending{{parent, &plan}};
    while (!pending.empty()) {
        Step step = std::move(pending.back());
        pending.pop_back();
        // Nothing is removed while building, so the keys are 0 to n - 1 and
        // the first free id is n; only a map that came in with gaps is searched.
        std::uint64_t id = nodes.size();
        const bool contiguous = nodes.empty() || (nodes.begin()->first == 0 && nodes.rbegin()->first + 1 == nodes.size());
        if (!contiguous || id == 0) {
            id = 1;
            while (nodes.contains(id)) ++id;
        }
        auto node = graph_view::make_graph_node(id, std::make_unique<PlanPayload>(step.plan->copy_without_children()));
        nodes[id] = node;
        graph_view::link_graph_nodes(step.parent, node);
        for (auto it = step.plan->plans.rbegin(); it != step.plan->plans.rend(); ++it) pending.push_back({node, &*it});
    }
}

void build_plan_graph(PlansState& state, const Explain& document) {
    const graph_view::Direction direction = state.plan_graph.direction;
    auto repaint = state.plan_graph.request_repaint;

    graph_view::NodeMap nodes;
    auto root = graph_view::make_graph_node(0, std::make_unique<PlanPayload>(document.plan.copy_without_children()));
    nodes[0] = root;
    for (const Plan& child : document.plan.plans) add_plan_nodes(root, child, nodes);

    graph_view::GraphView view(root, std::move(nodes));
    view.direction = direction;
    view.request_repaint = std::move(repaint);
    state.plan_graph = std::move(view);

    if (state.selected_entry && *state.selected_entry < state.history.size()) {
        const auto& heat = state.history[*state.selected_entry].heat;
        for (const auto& [id, node] : state.plan_graph.nodes)
            if (auto* payload = node->payload_as<PlanPayload>()) payload->plan.heat_ranges = heat;
        widen_heat_ranges(state);
    }
    apply_heat(state);
}

}  // namespace velk::tree::instance::database::plans
