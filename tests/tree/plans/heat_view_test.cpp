/*
 * Drives the plan heat view through ImGui frames and checks what a click leaves behind in two
 * places: the ranges in the history entry's heat and the colours in the plan graph's node
 * payloads. Both hang off one PlansState, which the fixture's draw function passes to the view in
 * each frame. Widgets are activated by an ID computed from the view's window, so a frame has to
 * run before an ID can be worked out. Some tests pick the metric by a direct call instead and then
 * look at what drawing changes.
 */
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/heat_view.h"
#include "tree/instance/database/plans/request.h"
#include "tree/instance/database/plans/state.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "ui/panels.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::plans {
namespace {

// Root 5, children 1 and 9 (ids 0, 1, 2); no node reports its rows.
constexpr std::string_view kPlan = R"([{"Plan": {"Node Type": "Hash Join", "Total Cost": 5,
    "Plans": [{"Node Type": "Seq Scan", "Total Cost": 1}, {"Node Type": "Seq Scan", "Total Cost": 9}]}}])";

// The node must be in the graph and already have a colour: at() throws on an unknown id, and the
// colour is dereferenced unchecked.
PlanColour colour_of(const PlansState& s, std::uint64_t id) {
    return *s.plan_graph.nodes.at(id)->payload_as<PlanPayload>()->plan.colour;
}

// A plans state with one selected entry whose plan is drawn as the graph.
PlansState with_plan() {
    PlansState state;
    // The entry comes first because picked ranges are stored in the selected entry's heat.
    history_push(state, PlanHistoryEntry{});
    auto docs = read_explain_documents(kPlan);
    EXPECT_TRUE(docs);
    state.documents = std::move(*docs);
    build_plan_graph(state, state.documents.front());
    return state;
}

struct HeatViewGui : ::testing::Test {
    test::GuiHarness gui;
    PlansState state = with_plan();
    std::vector<HeatMetric> offered{HeatMetric::TotalCost, HeatMetric::ActualRows};
    // Captures the fixture, so a change a test makes to state shows in the next frame.
    std::function<void()> draw = [this] {
        ui::PanelWindow host("##host", {0, 0}, {800, 600});
        plan_heat_view(state, offered, info_rows::english());
    };
    // ImGui builds a child window's name from its parent's name and an ID, hence the search for a
    // part of it. Null until the view has been drawn once.
    ImGuiWindow* area() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("plan_heat") != std::string_view::npos) return w;
        return nullptr;
    }
    // The ID of a row's widget: rows are keyed by their metric.
    ImGuiID row_id(HeatMetric metric, const char* label) {
        // ImGui hashes the whole label, the part after ## included, with the enclosing ID as seed.
        // "TotalCost##add" and "TotalCost##enabled" are therefore different widgets of the same
        // row.
        ImGuiWindow* w = area();
        EXPECT_TRUE(w);
        return ImHashStr(label, 0, w->GetID(static_cast<int>(metric)));
    }
    Heat& heat() { return *state.history[0].heat; }
};

TEST_F(HeatViewGui, PickingAMetricSpansItOverThePlanAndColoursTheGraph) {
    gui.frame(draw);
    gui.activate(row_id(HeatMetric::TotalCost, "TotalCost##add"), draw);
    gui.frames(2, draw);
    ASSERT_TRUE(heat().fields.contains(HeatMetric::TotalCost));
    const HeatRange& r = heat().fields.at(HeatMetric::TotalCost);
    EXPECT_TRUE(r.enabled);
    // The costs 5, 1 and 9 fold to 1 and 9. The root then lies at (5 - 1) / (9 - 1) = 0.5, child 1
    // at 0 and child 2 at 1, which is red.
    EXPECT_EQ(r.actual, (Range{1, 9}));
    EXPECT_EQ(r.display, (Range{1, 9}));
    EXPECT_EQ(colour_of(state, 1), heat_colour(0.0f));  // yellow-green
    EXPECT_EQ(colour_of(state, 2), (PlanColour{255, 0, 0, 255}));
    EXPECT_EQ(colour_of(state, 0), heat_colour(0.5f));  // hue 0.15
    // Hue 0.15 has a green part of 0.15 * 6 = 0.9. Encoded as sRGB that is about 0.955, or 243 of
    // 255; without the encoding it would be about 230.
    EXPECT_EQ(colour_of(state, 0), (PlanColour{255, 243, 0, 255}));

    // A metric no node reports counts 0 everywhere: an empty span, no colour.
    heat().fields.at(HeatMetric::TotalCost).enabled = false;
    // With TotalCost switched off above, a colour left on a node could not come from its range.
    gui.activate(row_id(HeatMetric::ActualRows, "ActualRows##add"), draw);
    gui.frames(2, draw);
    EXPECT_EQ(heat().fields.at(HeatMetric::ActualRows).actual, (Range{0, 0}));
    for (std::uint64_t id : {0, 1, 2}) EXPECT_EQ(colour_of(state, id).a, 0) << id;
}

TEST_F(HeatViewGui, ClearUnticksAndHideBlanksButKeepsTheRanges) {
    heat_pick_metric(state, HeatMetric::TotalCost);
    gui.frame(draw);
    // Clear and Hide belong to no metric's row, so their IDs are seeded by the window itself.
    const ImGuiID clear = ImHashStr("Clear##clear", 0, area()->ID);
    const ImGuiID hide = ImHashStr("Hide##hide", 0, area()->ID);

    gui.activate(hide, draw);
    gui.frames(2, draw);
    EXPECT_TRUE(heat().fields.at(HeatMetric::TotalCost).enabled);
    for (std::uint64_t id : {0, 1, 2}) EXPECT_EQ(colour_of(state, id).a, 0) << id;
    // Unticking, then ticking again, recolours.
    const ImGuiID box = row_id(HeatMetric::TotalCost, "TotalCost##enabled");
    gui.activate(box, draw);
    gui.frames(2, draw);
    gui.activate(box, draw);
    gui.frames(2, draw);
    EXPECT_EQ(colour_of(state, 2), (PlanColour{255, 0, 0, 255}));

    gui.activate(clear, draw);
    gui.frames(2, draw);
    const HeatRange& r = heat().fields.at(HeatMetric::TotalCost);
    EXPECT_FALSE(r.enabled);
    EXPECT_EQ(r.actual, (Range{1, 9}));
    for (std::uint64_t id : {0, 1, 2}) EXPECT_EQ(colour_of(state, id).a, 0) << id;
    gui.activate(box, draw);
    gui.frames(2, draw);
    EXPECT_EQ(colour_of(state, 2), (PlanColour{255, 0, 0, 255}));
}

TEST_F(HeatViewGui, DisplaySpanIsClampedOnlyWhileRangesAreShown) {
    heat_pick_metric(state, HeatMetric::TotalCost);
    HeatRange& r = heat().fields.at(HeatMetric::TotalCost);
    // Both bounds lie outside the actual span of 1 to 9, and drawing without the range controls
    // must leave them so.
    r.display = {-4, 20};
    gui.frames(2, draw);
    EXPECT_EQ(r.display, (Range{-4, 20}));
    state.ranges = true;
    gui.frame(draw);
    // -4 is raised to 1 and 20 lowered to 9 by drawing alone.
    EXPECT_EQ(r.display, (Range{1, 9}));
    // NaN bounds take the actual bound of their side.
    r.display = {std::nanf(""), std::nanf("")};
    // Comparisons with NaN are false, so an ordinary clamp would hand it back unchanged.
    gui.frame(draw);
    EXPECT_EQ(r.display, (Range{1, 9}));
}

TEST_F(HeatViewGui, WithoutASelectedEntryTheViewIsEmpty) {
    state.selected_entry.reset();
    gui.frames(2, draw);
    ImGuiWindow* w = area();
    ASSERT_TRUE(w);
    // The cursor never moved down, so the window exists but nothing was laid out in it.
    EXPECT_EQ(w->DC.CursorMaxPos.y, w->DC.CursorStartPos.y);
    heat_pick_metric(state, HeatMetric::TotalCost);  // only recolours, and there is nothing to read
    EXPECT_TRUE(heat().fields.empty());
}

// Nothing folds into the new range: it keeps the bounds it starts with,
// the largest 32-bit float and its negative, and its hover shows them in
// their 39 digits.
TEST_F(HeatViewGui, PickWithoutNodesAddsTheInvertedRangeOfTheLargestFloat) {
    clear_plan_graph(state);
    gui.frame(draw);
    gui.activate(row_id(HeatMetric::TotalCost, "TotalCost##add"), draw);
    gui.frames(2, draw);
    ASSERT_TRUE(heat().fields.contains(HeatMetric::TotalCost));
    const HeatRange& r = heat().fields.at(HeatMetric::TotalCost);
    EXPECT_TRUE(r.enabled);
    // The minimum above the maximum is what lets a first folded value replace both bounds.
    EXPECT_EQ(r.actual, (Range{3.4028235e38, -3.4028235e38}));
    EXPECT_EQ(r.display, r.actual);

    const std::optional<ImVec2> box = test::drawn_text_at("##host", "TotalCost");
    ASSERT_TRUE(box);
    gui.move_mouse({box->x + 4.0f, box->y + 4.0f});
    gui.frames(2, draw);
    // The 8 shortest digits and 31 zeros make 39 digits. The exact value would begin 34028234663.
    const std::string bound = "34028235" + std::string(31, '0');
    // Of the two dashes the first separates the bounds and the second is the maximum's minus sign.
    EXPECT_EQ(test::drawn_glyphs("##Tooltip"), bound + "--" + bound + "\n");
}

}  // namespace
}  // namespace velk::tree::instance::database::plans
