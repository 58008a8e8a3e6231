/*
 * Turns a plan tree into graph nodes and draws the heat figures on them. build_plan_graph makes
 * the root, lets add_plan_nodes hang each subtree below it and puts the new view into the state.
 * It then gives the payloads the selected history entry's heat, widens the ranges over the new
 * nodes and colours them, in that order, since colours depend on the spans. The payload's drawing
 * methods later read those ranges and the colour from their own copy of the plan node.
 */
#include "tree/instance/database/plans/graph.h"

#include "graph_view/geometry.h"
#include "graph_view/graph_view.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/labels.h"
#include "tree/instance/database/plans/state.h"
#include "ui/glyphs.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "info_rows/info_rows.h"
#include "info_rows/value_text.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <utility>

namespace velk::tree::instance::database::plans {

std::string plan_node_title(const Plan& plan) {
    std::string out(ui::glyph_utf8(plan_node_type_code_point(plan.node_type)));
    out += ' ';
    out += plan_label(plan_node_type_name(plan.node_type));
    return out;
}

// `plan` is declared before `title_` and so is set first; the title has to come from the member,
// as `p` has been moved from by then.
PlanPayload::PlanPayload(Plan p) : plan(std::move(p)), title_(plan_node_title(plan)) {}

PlanPayload::PlanPayload(CopyOf of) : plan(of.original.copy_without_children()), title_(plan_node_title(plan)) {}

const std::vector<PlanRow>& PlanPayload::rows() {
    // Formatted once and kept: a later change to `plan` does not show in these rows.
    if (!rows_) rows_ = plan_node_row_list(plan);
    return *rows_;
}

PlanColour heat_range_colour(const HeatRange& range, double value) {
    const double lo = range.display.min, hi = range.display.max;
    // Written as a negation so that a NaN bound is caught along with an empty span and with the
    // inverted span of a range that has seen no node.
    if (!(hi - lo > 0.0)) return {};
    const double v = std::isnan(value) ? lo : std::clamp(value, lo, hi);
    return heat_colour(static_cast<float>((v - lo) / (hi - lo)));
}

namespace {

ImU32 im_colour(PlanColour c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void labelled_row(std::string_view key, const std::string& value) {
    info_rows::info_row([&](info_rows::RowLayout& row) { info_rows::info_row_body(row, key, plan_field_labels(), value); });
}

}  // namespace

void heat_marker(PlanColour colour) {
    // U+23FA is in none of our fonts: the marker is drawn as a filled circle,
    // as the graph view's list rows draw theirs.
    const float size = ImGui::GetFontSize();
    // Taken before Dummy, which moves the cursor on; the circle is drawn afterwards into the place
    // Dummy has reserved.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetTextLineHeight();
    ImGui::Dummy(ImVec2(size, height));
    // At a font size of 20 the place is 20 wide and the circle's radius is 6.4.
    if (colour.a != 0)
        ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(pos.x + size * 0.5f, pos.y + height * 0.5f), size * 0.32f,
                                                    im_colour(colour));
}

void plan_node_heat_row(const HeatRange& range, double value, std::string_view text) {
    ui::Group row;
    heat_marker(heat_range_colour(range, value));
    ImGui::SameLine();
    ui::text(heat_metric_name(range.field));
    ImGui::SameLine();
    ui::text(text);
}

void PlanPayload::payload_body() {
    if (plan.relation_name) labelled_row("relation_name", *plan.relation_name);
    if (plan.index_name) labelled_row("index_name", *plan.index_name);
    if (!plan.heat_ranges) return;
    // The map key goes unused: `range.field` decides which figure is shown, and a heat read from
    // JSON may hold a field that differs from its key.
    for (const auto& [metric, range] : plan.heat_ranges->fields)
        if (range.enabled)
            plan_node_heat_row(range, plan_node_metric(plan, range.field), plan_node_metric_text(plan, range.field));
}

void PlanPayload::payload_row_extra() {
    if (!plan.heat_ranges) return;
    // The list row has put the cursor on the title's line; every section sets
    // its own gap from the previous item.
    const float h = ImGui::GetTextLineHeight();
    // Halves the alpha along with the colours, which dims the marker; 255 becomes 127.5 and rounds
    // to 128.
    const auto half = [](std::uint8_t x) { return static_cast<std::uint8_t>(std::lround(x * 0.5f)); };
    for (const auto& [metric, range] : plan.heat_ranges->fields) {
        if (!range.enabled) continue;
        const double v = plan_node_metric(plan, range.field);
        const PlanColour c = heat_range_colour(range, v);
        // A transparent marker takes no room in the list row, while plan_node_heat_row keeps its
        // place so that the names line up.
        if (c.a != 0) {
            ImGui::SameLine(0.0f, h);
            heat_marker({half(c.r), half(c.g), half(c.b), half(c.a)});
        }
        ImGui::SameLine(0.0f, h * 0.5f);
        ui::text(heat_metric_name(range.field));
        ImGui::SameLine(0.0f, h * 0.5f);
        ui::coloured_label(plan_node_metric_text(plan, range.field), ui::strong_text_colour());
    }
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
        // Points into the caller's plan tree, which must stay unchanged until the stack is empty.
        const Plan* plan;
    };
    std::vector<Step> pending{{parent, &plan}};
    while (!pending.empty()) {
        // Moved out before the pop, which destroys the stack's last element.
        Step step = std::move(pending.back());
        pending.pop_back();
        // Nothing is removed while building, so the keys are 0 to n - 1 and
        // the first free id is n; only a map that came in with gaps is searched.
        std::uint64_t id = nodes.size();
        // Keys are unique and sorted, so a first key of 0 and a last key of n - 1 leave no room
        // for a gap.
        const bool contiguous = nodes.empty() || (nodes.begin()->first == 0 && nodes.rbegin()->first + 1 == nodes.size());
        // Id 0 belongs to the root, so an empty map starts at 1. With keys 0, 2 and 3 the search
        // gives 1, and the next node finds the map contiguous and takes 4.
        if (!contiguous || id == 0) {
            id = 1;
            while (nodes.contains(id)) ++id;
        }
        auto node = graph_view::make_graph_node(id, std::make_unique<PlanPayload>(PlanPayload::CopyOf{*step.plan}));
        // In the contiguous case the id is the greatest key, so the end is the exact hint; after a
        // search the hint may be wrong, which costs time but not correctness.
        nodes.insert_or_assign(nodes.end(), id, node);
        graph_view::link_graph_nodes(step.parent, node);
        // Pushed last child first, so the first child is popped next and its whole subtree is
        // numbered before its siblings.
        for (auto it = step.plan->plans.rbegin(); it != step.plan->plans.rend(); ++it) pending.push_back({node, &*it});
    }
}

void build_plan_graph(PlansState& state, const Explain& document) {
    // Direction and repaint callback are saved from the old view, since the assignment below
    // replaces it whole.
    const graph_view::Direction direction = state.plan_graph.direction;
    auto repaint = state.plan_graph.request_repaint;

    graph_view::NodeMap nodes;
    auto root = graph_view::make_graph_node(0, std::make_unique<PlanPayload>(PlanPayload::CopyOf{document.plan}));
    nodes[0] = root;
    for (const Plan& child : document.plan.plans) add_plan_nodes(root, child, nodes);

    graph_view::GraphView view(root, std::move(nodes));
    view.direction = direction;
    view.request_repaint = std::move(repaint);
    state.plan_graph = std::move(view);

    // The index is checked against the history, as it may point past its end.
    if (state.selected_entry && *state.selected_entry < state.history.size()) {
        const auto& heat = state.history[*state.selected_entry].heat;
        for (const auto& [id, node] : state.plan_graph.nodes)
            if (auto* payload = node->payload_as<PlanPayload>()) payload->plan.heat_ranges = heat;
        widen_heat_ranges(state);
    }
    // Runs without a selection too; it then returns at once and leaves the nodes' colours alone.
    apply_heat(state);
}

}  // namespace velk::tree::instance::database::plans
