/*
 * Checks the way from a plan document to a coloured graph, and the texts shown beside it. Building
 * the graph numbers the plan nodes, links them and stretches the heat ranges of the selected
 * history entry; each node's figure is then placed within the enabled ranges and turned into a
 * colour. The graph nodes, the plan tree and the history entry share cells for colour and heat, so
 * tests change a range in place and apply the heat again. Other tests cover the heat file format,
 * the labels, the figures kept in double precision and the order of the detail rows.
 */
#include "json/reader.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/labels.h"
#include "tree/instance/database/plans/rows.h"
#include "tree/instance/database/plans/state.h"
#include "ui/glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::tree::instance::database::plans {
namespace {

// The text must read and hold at least one document, as the first one is moved out of the list.
Explain doc(std::string_view text) {
    auto docs = read_explain_documents(text);
    EXPECT_TRUE(docs) << (docs ? "" : docs.error().text);
    return std::move((*docs)[0]);
}

// The colour is a shared cell, so this reads what the last colouring wrote. The id must exist,
// because at throws otherwise.
PlanColour colour_of(const PlansState& s, std::uint64_t id) {
    return *s.plan_graph.nodes.at(id)->payload_as<PlanPayload>()->plan.colour;
}

TEST(HeatColour, ReferenceColours) {
    EXPECT_EQ(heat_colour(1.0f), (PlanColour{255, 0, 0, 255}));
    // Heat 0.75 gives hue 0.25 * 0.3 = 0.075, which is 0.45 of the way through the first sector.
    // Green is therefore 0.45 in linear light, and the sRGB curve takes that to 0.701, or byte
    // 179.
    EXPECT_EQ(heat_colour(0.75f), (PlanColour{255, 179, 0, 255}));
    EXPECT_EQ(heat_colour(0.5f), (PlanColour{255, 243, 0, 255}));
    EXPECT_EQ(heat_colour(0.25f), (PlanColour{211, 255, 0, 255}));
    EXPECT_EQ(heat_colour(0.0f), (PlanColour{124, 255, 0, 255}));
}

// The colours come from a table of byte starts; every heat of a fine sweep
// (and the channel values at each byte's edge) must give what the sRGB
// formula itself gives.
TEST(HeatColour, TableMatchesTheFormulaEverywhere) {
    // The first test is written as a negated comparison so that NaN, which compares false with
    // everything, falls to 0 along with the negative values.
    const auto byte = [](float linear) -> int {
        float e = 0.0f;
        if (!(linear > 0.0f)) e = 0.0f;
        else if (linear <= 0.0031308f) e = 12.92f * linear;
        else if (linear <= 1.0f) e = 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
        else e = 1.0f;
        return int(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f));
    };
    // heat h gives hue (1-h)*0.3 in the first two sectors: green rises, then red falls.
    const auto reference = [&](float heat) {
        float hue = (1.0f - heat) * 0.3f;
        // This wraps the hue into 0 to 1. Heat 1.01 gives hue -0.003, which becomes 0.997 and
        // lands in the last sector, so a heat slightly above 1 gets a trace of blue.
        hue -= std::floor(hue);
        const float sector = std::floor(6.0f * hue);
        const float f = 6.0f * hue - sector;
        float r = 1.0f, g = 0.0f, b = 0.0f;
        switch (int(sector)) {
            case 0: g = f; break;
            case 1: r = 1.0f - f; g = 1.0f; break;
            case 2: r = 0.0f; g = 1.0f; b = f; break;
            case 3: r = 0.0f; g = 1.0f - f; b = 1.0f; break;
            case 4: r = f; b = 1.0f; break;
            default: b = 1.0f - f; break;
        }
        return PlanColour{std::uint8_t(byte(r)), std::uint8_t(byte(g)), std::uint8_t(byte(b)), 255};
    };
    int mismatches = 0;
    // The sweep runs from -0.01 to 1.01 in steps of 1/200000, a little past both ends. It stops
    // after five mismatches to keep the log readable.
    for (int i = -2000; i <= 202000 && mismatches < 5; ++i) {
        const float heat = float(i) / 200000.0f;
        const PlanColour got = heat_colour(heat), want = reference(heat);
        if (!(got == want)) {
            ++mismatches;
            ADD_FAILURE() << "heat " << heat << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b)
                          << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(HeatJson, ReadsAndWritesBack) {
    EXPECT_TRUE(read_heat_text(R"({"fields": {}})")->fields.empty());
    EXPECT_FALSE(read_heat_text(R"({"fields": []})"));
    EXPECT_EQ(read_heat_text("[]").error().text, "invalid length 0, expected struct Heat with 1 element");
    // The key and the field inside it are independent: the range stored under TotalCost measures
    // ActualRows. Ranges read both as arrays and as objects, and the unknown key x is skipped.
    auto swapped = read_heat_text(
        R"({"fields": {"TotalCost": {"enabled": true, "field": "ActualRows", "actual": [0, 1], "display": {"min": 1.5, "max": 7, "x": 0}}}})");
    ASSERT_TRUE(swapped) << swapped.error().text;
    const HeatRange& r = swapped->fields.at(HeatMetric::TotalCost);
    EXPECT_EQ(r.field, HeatMetric::ActualRows);
    EXPECT_EQ(r.display, (Range{1.5f, 7.0f}));

    EXPECT_EQ(*heat_metric_from_name("ActualTotalTime"), HeatMetric(4));
    // Only the exact name reads; neither another case nor the label shown to the user will do.
    for (const char* bad : {"actualTotalTime", "actual_total_time", "Actual Total Time"}) {
        auto m = heat_metric_from_name(bad);
        ASSERT_FALSE(m);
        EXPECT_NE(m.error().text.find("expected one of `None`, `ActualLoops`"), std::string::npos);
    }
    auto short_range = json::Document::parse("[1.5]");
    EXPECT_EQ(read_range(short_range->root()).error().text, "invalid length 1, expected struct Range with 2 elements");
    // A bound cannot be null, which is why a file written with a NaN bound, further down, does not
    // read back.
    auto null_bound = json::Document::parse(R"({"min": null, "max": 1})");
    EXPECT_FALSE(read_range(null_bound->root()));
    // The key appears twice and the later one wins, so the range ends up disabled. The second one
    // also shows a metric given as an object with a single null member, which reads like the plain
    // name.
    auto later = read_heat_text(R"({"fields": {"PlanRows": [true, "PlanRows", [0, 1], [0, 1]],
                                               "PlanRows": [false, {"PlanRows": null}, [2, 3], [2, 3]]}})");
    ASSERT_TRUE(later) << later.error().text;
    EXPECT_FALSE(later->fields.at(HeatMetric::PlanRows).enabled);
    EXPECT_EQ(read_heat_text(R"({"fields": {"PlanRows": [true, "PlanRows", [0, 1]]}})").error().text,
              "invalid length 3, expected struct HeatRange with 4 elements");

    Heat heat;
    heat.fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {0.0f, 35.5f}, {0.25f, 1.0f}};
    // None is set after TotalCost but is written first: the fields come out in the order of their
    // keys, not of insertion.
    heat.fields[HeatMetric::None] = {false, HeatMetric::None, {-3.4028235e38, 3.4028235e38}, {0.0, 0.0}};
    const std::string text = write_heat(heat);
    // The first 35 characters reach five spaces into the fourth line, which fixes the indent of
    // two per level.
    EXPECT_EQ(text.substr(0, 35), "{\n  \"fields\": {\n    \"None\": {\n     ");
    EXPECT_NE(text.find("\"min\": 0.25,\n        \"max\": 1.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("-3.4028235e38"), std::string::npos) << text;
    EXPECT_EQ(*read_heat_text(text), heat);
    EXPECT_EQ(write_heat(Heat{}), "{\n  \"fields\": {}\n}");

    heat.fields[HeatMetric::TotalCost].actual.max = std::numeric_limits<float>::quiet_NaN();
    const std::string with_nan = write_heat(heat);
    EXPECT_NE(with_nan.find("\"max\": null"), std::string::npos);
    EXPECT_FALSE(read_heat_text(with_nan));
}

// Root (cost 0) with X (cost 5) and Y (cost 10); X has Z (cost 2).
constexpr std::string_view kExample = R"([{"Plan": {"Node Type": "Hash Join", "Total Cost": 0, "Actual Total Time": 10,
    "Plans": [{"Node Type": "Seq Scan", "Total Cost": 5, "Actual Total Time": 5,
               "Plans": [{"Node Type": "HashSetOp", "Total Cost": 2, "Actual Total Time": -1}]},
              {"Node Type": "Unknown", "Total Cost": 10}]}}])";

// Ids follow the plan depth first from 0: the root is 0, X is 1, its child Z is 2 and Y is 3. This
// is why the root's children are 1 and 3.
TEST(PlanGraph, IdsLinksTitlesAndDirection) {
    PlansState state;
    state.plan_graph.direction = graph_view::Direction::LeftToRight;
    const Explain d = doc(kExample);
    build_plan_graph(state, d);
    const auto& nodes = state.plan_graph.nodes;
    ASSERT_EQ(nodes.size(), 4u);
    auto keys = [](const auto& m) {
        std::vector<std::uint64_t> out;
        for (const auto& [k, v] : m) out.push_back(k);
        return out;
    };
    EXPECT_EQ(keys(nodes.at(0)->children), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(keys(nodes.at(1)->children), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(keys(nodes.at(2)->parents), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(keys(nodes.at(3)->parents), (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(nodes.at(0)->parents.empty());
    EXPECT_EQ(state.plan_graph.root.lock(), nodes.at(0));
    EXPECT_EQ(state.plan_graph.selection.lock(), nodes.at(0));
    EXPECT_EQ(nodes.at(1)->payload_as<PlanPayload>()->plan.node_type, PlanNodeType::SequentialScan);
    // The copy of the plan in a node has its own child list emptied; the tree lives on in the
    // links between graph nodes.
    EXPECT_TRUE(nodes.at(1)->payload_as<PlanPayload>()->plan.plans.empty());
    EXPECT_EQ(nodes.at(2)->payload->payload_title(), std::string(ui::glyph_utf8(0xE2A2)) + " HashSetOp");
    EXPECT_EQ(nodes.at(3)->payload->payload_title(), std::string(ui::glyph_utf8(0xE3E9)) + " ????");
    // The graph shares the colour cell with the plan tree.
    EXPECT_EQ(nodes.at(0)->payload_as<PlanPayload>()->plan.colour, d.plan.colour);

    // A second build replaces the nodes and numbers them from 0 again, while the direction chosen
    // by the user stays.
    build_plan_graph(state, d);
    EXPECT_EQ(state.plan_graph.direction, graph_view::Direction::LeftToRight);
    EXPECT_EQ(keys(state.plan_graph.nodes), (std::vector<std::uint64_t>{0, 1, 2, 3}));

    PlansState one;
    build_plan_graph(one, doc(R"([{"Plan": {"Node Type": "Result"}}])"));
    EXPECT_EQ(keys(one.plan_graph.nodes), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(one.plan_graph.selection.lock(), one.plan_graph.nodes.at(0));
}

TEST(PlanGraph, HeatWidensAndColours) {
    PlansState state;
    // Heat belongs to the selected entry, so one must be pushed, and thereby selected, before the
    // graph is built.
    history_push(state, PlanHistoryEntry{});
    EXPECT_EQ(state.selected_entry, 0u);
    // This refers to the cell that the graph nodes share, so the edits below reach them without
    // another build.
    auto& heat = *state.history[0].heat;
    heat.fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {3, 3}, {3, 3}};
    build_plan_graph(state, doc(kExample));
    for (const auto& [id, node] : state.plan_graph.nodes)
        EXPECT_EQ(node->payload_as<PlanPayload>()->plan.heat_ranges, state.history[0].heat);
    // Both spans start at 3 to 3, and the costs 0, 5, 2 and 10 stretch them to 0 to 10.
    EXPECT_EQ(heat.fields[HeatMetric::TotalCost].actual, (Range{0, 10}));
    EXPECT_EQ(heat.fields[HeatMetric::TotalCost].display, (Range{0, 10}));
    // Costs 10, 5 and 0 lie at shares 1, 0.5 and 0 of the span, and so get the reference colours
    // for those heats.
    EXPECT_EQ(colour_of(state, 3), (PlanColour{255, 0, 0, 255}));
    EXPECT_EQ(colour_of(state, 1), (PlanColour{255, 243, 0, 255}));
    EXPECT_EQ(colour_of(state, 0), (PlanColour{124, 255, 0, 255}));

    // One range on actual time, display 0 to 10: a negative or missing value is coldest.
    heat.fields.clear();
    heat.fields[HeatMetric::ActualTotalTime] = {true, HeatMetric::ActualTotalTime, {0, 10}, {0, 10}};
    apply_heat(state);
    EXPECT_EQ(colour_of(state, 0), (PlanColour{255, 0, 0, 255}));
    EXPECT_EQ(colour_of(state, 1), (PlanColour{255, 243, 0, 255}));
    EXPECT_EQ(colour_of(state, 2), (PlanColour{124, 255, 0, 255}));
    EXPECT_EQ(colour_of(state, 3), (PlanColour{124, 255, 0, 255}));

    // Two ranges, node 0 at the top of one and the bottom of the other: heat 0.5.
    heat.fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {0, 10}, {0, 10}};
    // Node 0 has time 10, share 1, and cost 0, share 0; the colour comes from the mean.
    apply_heat(state);
    EXPECT_EQ(colour_of(state, 0), (PlanColour{255, 243, 0, 255}));

    // An empty span is passed over; the colour follows the other range alone.
    heat.fields[HeatMetric::TotalCost].display = {4, 4};
    apply_heat(state);
    EXPECT_EQ(colour_of(state, 0), (PlanColour{255, 0, 0, 255}));

    // Enabled but none usable, or none enabled: transparent.
    heat.fields[HeatMetric::ActualTotalTime].display = {5, 5};
    apply_heat(state);
    // A default colour has alpha 0, which is different from the coldest colour: no figure was
    // usable at all.
    EXPECT_EQ(colour_of(state, 0), PlanColour{});
    for (auto& [m, r] : heat.fields) r.enabled = false;
    // The usable span is put back, so only the switched-off ranges can account for the missing
    // colour.
    heat.fields[HeatMetric::ActualTotalTime].display = {0, 10};
    apply_heat(state);
    EXPECT_EQ(colour_of(state, 0), PlanColour{});

    // A range on None reads 0.0 everywhere; its span stretches to include it.
    heat.fields.clear();
    heat.fields[HeatMetric::None] = {true, HeatMetric::None, {2, 7}, {2, 7}};
    widen_heat_ranges(state);
    EXPECT_EQ(heat.fields[HeatMetric::None].actual, (Range{0, 7}));

    // No selection: nothing changes.
    state.selected_entry = 5;
    *state.plan_graph.nodes.at(0)->payload_as<PlanPayload>()->plan.colour = {1, 2, 3, 4};
    // Entry 5 does not exist in a history of one. The odd colour written just before would be
    // overwritten if any colouring took place.
    apply_heat(state);
    EXPECT_EQ(colour_of(state, 0), (PlanColour{1, 2, 3, 4}));
}

// A cost beyond the float range (a fuzz finding, fuzz/corpus/plans) once made
// the mean share NaN and the colour an undefined conversion of it.
TEST(PlanGraph, FiguresBeyondTheRangeGetTheEndColours) {
    EXPECT_EQ(heat_colour(std::numeric_limits<float>::quiet_NaN()), heat_colour(0.0f));
    EXPECT_EQ(heat_colour(std::numeric_limits<float>::infinity()), heat_colour(1.0f));
    EXPECT_EQ(heat_colour(-std::numeric_limits<float>::infinity()), heat_colour(0.0f));

    // A number of 126 digits is about 2.2e125: far above the largest float, about 3.4e38, but an
    // ordinary value for a double.
    const std::string huge(126, '2');
    PlansState state;
    history_push(state, PlanHistoryEntry{});
    auto& heat = *state.history[0].heat;
    heat.fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {0, 0}, {0, 0}};
    build_plan_graph(state, doc(R"([{"Plan":{"Node Type":"Result","Startup Cost":0.00,"Total Cost":)" + huge +
                                R"(.00,"Plan Rows":0,"Plan Width":0,"Actual Startup Time":0.001,
        "Actual Total Time":0.002,"Actual Rows":0,"Actual Loops":1,"One-Time Filter":"false",
        "Plans":[{"Node Type":"Result","Total Cost":5}]},"Planning Time":0.972,"Triggers":[],"Execution Time":0.140}])"));
    EXPECT_EQ(colour_of(state, 0), (PlanColour{255, 0, 0, 255}));
    // Against a span that reaches 2.2e125, a cost of 5 has a share of practically 0.
    EXPECT_EQ(colour_of(state, 1), (PlanColour{124, 255, 0, 255}));

    // An infinite span: a node at its top end is hottest, any other coldest.
    heat.fields[HeatMetric::TotalCost].display = {-std::numeric_limits<float>::infinity(), 5};
    apply_heat(state);
    EXPECT_EQ(colour_of(state, 1), (PlanColour{255, 0, 0, 255}));
    heat.fields[HeatMetric::TotalCost].display = {-std::numeric_limits<float>::infinity(), 6};
    apply_heat(state);
    // Cost 5 now lies below the top end 6, and with an infinite span no share in between can be
    // worked out, so the node is coldest.
    EXPECT_EQ(colour_of(state, 1), (PlanColour{124, 255, 0, 255}));
}

TEST(PlanLabels, TableAndMetricLabels) {
    // The count is fixed, so adding or removing a label means changing this number too.
    EXPECT_EQ(plan_field_labels().texts.entries.size(), 151u);
    EXPECT_EQ(plan_field_labels().code, "sql");
    struct Case {
        const char* key;
        const char* label;
    };
    const Case cases[] = {
        {"trigger_information", "Trigger information"}, {"rows_removed_by_filter", "Rows Removed by Filter"},
        {"work_mem", "Work Memory"},                      {"BitmapHeapScan", "Bitmap Heap Scan"},
        {"shared_hit_blocks", "Shared Hit Blocks"},       {"query_identifier", "Query Identifier"},
        {"time", "Time"},                                 {"IndexonlyScan", "Index-Only Scan"},
        {"none", "None"},                                 {"Unknown", "????"},
        {"fullsort_groups", "Full-Sort Groups"},          {"onetime_filter", "One-Time Filter"},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_label(c.key), c.label) << c.key;
    // No metric may carry the text that stands for an unknown node type.
    for (std::size_t i = 0; i < kHeatMetricCount; ++i) EXPECT_NE(heat_metric_label(HeatMetric(i)), "????");
    EXPECT_EQ(heat_metric_label(HeatMetric::IoReadTime), "I/O Read Time");
    EXPECT_EQ(heat_metric_label(HeatMetric::WalFpi), "WAL FPI");
}

// A real plan's cost of 35157189223.75 read as a 32-bit float showed as
// 35157190000, and two close costs fell together in the heat.
TEST(PlanFigures, KeepDoublePrecisionThroughRowsHeatAndFiles) {
    // The row count is 2 to the power of 53 plus 1, the first whole number a double cannot hold.
    // It comes out unchanged in the rows below only if it is kept as an integer.
    auto docs = read_explain_documents(R"([{"Plan": {"Node Type": "Seq Scan", "Startup Cost": 0.00,
        "Total Cost": 35157189223.75, "Plan Rows": 9007199254740993, "Actual Total Time": 1234567.891},
        "Planning Time": 0.972, "Execution Time": 1234567.891}])");
    ASSERT_TRUE(docs) << docs.error().text;
    ASSERT_EQ(docs->size(), 1u);
    const Explain& doc = (*docs)[0];
    EXPECT_EQ(doc.execution_time, 1234567.891);
    EXPECT_EQ(doc.plan.total_cost, 35157189223.75);
    std::vector<std::string> got;
    for (const PlanRow& r : plan_node_row_list(doc.plan)) got.push_back(std::string(r.key) + "=" + r.value);
    EXPECT_EQ(got, (std::vector<std::string>{"startup_cost=0", "total_cost=35157189223.75",
                                             "plan_rows=9007199254740993", "actual_total_time=1234567.891"}));
    EXPECT_EQ(plan_node_metric(doc.plan, HeatMetric::TotalCost), 35157189223.75);

    // The span is only 0.25 wide. Near 3.5e10 neighbouring floats are 4096 apart, so in 32 bits
    // both ends would be the same number and the span empty.
    HeatRange range{true, HeatMetric::TotalCost, {35157189223.5, 35157189223.75}, {35157189223.5, 35157189223.75}};
    EXPECT_EQ(heat_range_colour(range, plan_node_metric(doc.plan, HeatMetric::TotalCost)), heat_colour(1.0f));
    EXPECT_EQ(heat_range_colour(range, 35157189223.5), heat_colour(0.0f));

    // Bounds are written exactly; the texts of older files read and write
    // back unchanged.
    const std::pair<double, std::string_view> texts[] = {
        {1.0, "1.0"}, {0.25, "0.25"}, {0.1, "0.1"}, {3.4028235e38, "3.4028235e38"},
        {35157189223.75, "35157189223.75"}, {1e300, "1e300"}, {std::nan(""), "null"}};
    // Whole values keep a decimal point, large ones use an exponent, and NaN becomes null because
    // JSON has no text for it.
    for (const auto& [value, text] : texts) EXPECT_EQ(heat_float_text(value), text) << value;
    Heat heat;
    heat.fields[HeatMetric::TotalCost] = range;
    auto back = read_heat_text(write_heat(heat));
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, heat);
}

TEST(PlanRows, FollowMemberOrderAndKinds) {
    // The members are deliberately out of order: the rows must follow the fixed order of the
    // plan's own members, not that of the text. The empty name and the empty sort key give no row,
    // while a false flag does. The value 1e-7 is written out as 0.0000001, without an exponent.
    auto p = Plan::deserialize(R"({"Output": ["a", "b"], "Actual Loops": 1, "Node Type": "Sort", "Total Cost": 0.5,
        "Parallel Aware": false, "Relation Name": "", "Sort Key": [], "One-Time Filter": "false",
        "Startup Cost": 1e-7, "Plan Rows": 2812500000000})");
    ASSERT_TRUE(p) << p.error().text;
    const auto rows = plan_node_row_list(*p);
    std::vector<std::string> got;
    // Only the output is a list here, and it has two lines; a list of another length would need a
    // different join.
    for (const PlanRow& r : rows) got.push_back(std::string(r.key) + "=" + (r.is_list ? r.lines[0] + "," + r.lines[1] : r.value));
    EXPECT_EQ(got, (std::vector<std::string>{"parallel_aware=false", "startup_cost=0.0000001", "total_cost=0.5",
                                             "plan_rows=2812500000000", "actual_loops=1", "output=a,b",
                                             "onetime_filter=false"}));
    // The node type is not a row of its own, so a plan with nothing else has none.
    EXPECT_TRUE(plan_node_row_list(*Plan::deserialize(R"({"Node Type": "Sort"})")).empty());
}

}  // namespace
}  // namespace velk::tree::instance::database::plans
