/*
 * Runs the plans tab and its parts in an ImGui test harness and checks the text, glyphs, colours
 * and window sizes that come out. Tests that need a graph turn EXPLAIN JSON into a document, push
 * a history entry, call build_plan_graph and then run frames in which a host window is opened and
 * the view is drawn inside it. PlansState carries form, history, documents, graph and view mode
 * from frame to frame, so a test changes a field and draws again to see the effect. ImGui windows
 * exist only once a frame has drawn them, so window lookups and clicks come after a first frame.
 * The last test gets its plan from a local test server instead.
 */
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/request.h"
#include "tree/instance/database/plans/state.h"
#include "tree/instance/database/plans/tab.h"

#include "info_rows/language.h"
#include "json/writer.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "ui/panels.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>

namespace velk::tree::instance::database::plans {
namespace {

// Reads the file in binary mode, so line ends reach the parser as they are on disk. A file that
// can't be opened gives an empty string here, and the failure shows up only in the caller's
// checks.
std::string fixture(const char* name) {
    std::ifstream in(std::filesystem::path(VELK_FIXTURE_DIR) / "plans" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the first document of the array and drops the rest. A parse error is recorded with its
// text but doesn't stop the test: the caller goes on with a default Explain, so later checks may
// fail as a consequence.
Explain document(std::string_view text) {
    auto docs = read_explain_documents(text);
    EXPECT_TRUE(docs) << (docs ? "" : docs.error().text);
    return docs && !docs->empty() ? std::move((*docs)[0]) : Explain{};
}

// Must be called inside a frame with a host window open, since the capture runs the view's ImGui
// calls on the spot.
std::string summary_text(const Explain& d) {
    return test::capture_text([&] { plan_summary_view(d); });
}

TEST(PlanSummary, RowsAndFormats) {
    test::GuiHarness gui;
    std::string text;
    // The values pick out formatting cases: 12.0 has to lose its decimals, 0.0625 has to keep all
    // four, and the identifier is negative. The second trigger leaves out its name and time, so
    // its section must start at the relation.
    const Explain d = document(
        R"([{"Plan": {"Node Type": "Result"}, "Settings": {"work_mem": "64MB"}, "Query Identifier": -4242,)"
        R"("Execution Time": 12.0, "Planning Time": 0.0625, "Planning": {"Shared Hit Blocks": 3},)"
        R"("Triggers": [{"Trigger Name": "a_trg", "Relation": "orders", "Time": 0.5, "Calls": 2},)"
        R"({"Relation": "items", "Calls": 1}]}])");
    gui.frame([&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        text = summary_text(d);
    });
    EXPECT_EQ(text.find("Temp Buffers"), std::string::npos);
    EXPECT_NE(text.find("Work Memory 64MB"), std::string::npos) << text;
    EXPECT_NE(text.find("Query Identifier -4242"), std::string::npos) << text;
    EXPECT_NE(text.find("Execution Time 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Planning Time 0.0625"), std::string::npos) << text;
    EXPECT_NE(text.find("Shared Hit Blocks 3"), std::string::npos) << text;
    // The document gives only the hit count under Planning, so a counter it doesn't carry must get
    // no row, not a row with 0.
    EXPECT_EQ(text.find("Shared Read Blocks"), std::string::npos);
    // Each trigger under its own untitled section; the second has no name row.
    EXPECT_NE(text.find("a_trg\nRelation orders\nTime 0.5\nCalls 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Relation ### items\nCalls 1"), std::string::npos) << text;
    // The search starts at the first trigger's name, past that trigger's own label, so a second
    // "Trigger Name" label after it would be found.
    EXPECT_EQ(text.find("Trigger Name", text.find("a_trg")), std::string::npos);

    // The trigger sections share one open state: closing it hides every trigger.
    ImGuiWindow* area = nullptr;
    // ImGui adds its own parts to a child window's name, so the area is found by a piece of the
    // name.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("plan_summary") != std::string_view::npos) area = w;
    ASSERT_TRUE(area);
    // ImGui keeps a header's open state as an int under its ID in the window's storage, and 0
    // means closed. The ID is computed from the window alone, so this reaches the header only
    // while the view submits it with no other ID pushed.
    area->DC.StateStorage->SetInt(area->GetID("##trigger"), 0);
    gui.frame([&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        text = summary_text(d);
    });
    EXPECT_EQ(text.find("a_trg"), std::string::npos) << text;
    EXPECT_EQ(text.find("items"), std::string::npos) << text;
    // The heading above the trigger sections stays when they are closed.
    EXPECT_NE(text.find("Triggers"), std::string::npos) << text;

    // A document with only its plan shows nothing.
    gui.frame([&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        text = summary_text(document(R"([{"Plan": {"Node Type": "Result"}}])"));
    });
    // Blanks and line breaks are allowed, because layout alone can put them into a captured log.
    EXPECT_TRUE(text.find_first_not_of(" \n") == std::string::npos) << text;
}

TEST(PlanNodeContent, BodyAndListRow) {
    test::GuiHarness gui;
    PlansState state;
    // The entry comes first because its heat object holds the ranges that the graph's nodes show.
    // The fields are filled in before the graph is built.
    history_push(state, PlanHistoryEntry{});
    Heat& heat = *state.history[0].heat;
    heat.fields[HeatMetric::TotalCost] = {true, HeatMetric::TotalCost, {}, {}};
    heat.fields[HeatMetric::ActualRows] = {true, HeatMetric::ActualRows, {}, {}};
    heat.fields[HeatMetric::WalBytes] = {true, HeatMetric::WalBytes, {}, {}};  // no node carries it
    build_plan_graph(state, document(fixture("index_only_scan_analyze.json")));
    graph_view::GraphNode* scan = nullptr;
    // Only the index scan in this fixture is wanted, and an index name is what tells it from the
    // other nodes. The raw pointer stays valid as long as the graph keeps the node, so the graph
    // must not be rebuilt after this loop.
    for (const auto& [id, node] : state.plan_graph.nodes)
        if (node->payload_as<PlanPayload>()->plan.index_name) scan = node.get();
    ASSERT_TRUE(scan);
    auto* payload = scan->payload_as<PlanPayload>();
    std::string body, row;
    gui.frame([&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        body = test::capture_text([&] { payload->payload_body(); });
        row = test::capture_text([&] { payload->payload_row_extra(); });
    });
    // The expected names come from the parsed plan itself, so the fixture can change its relation
    // or index without changing this check.
    EXPECT_NE(body.find("Relation Name " + *payload->plan.relation_name), std::string::npos) << body;
    EXPECT_NE(body.find("Index Name " + *payload->plan.index_name), std::string::npos) << body;
    // Ascending metric order; the metric nobody carries shows 0.
    const auto rows = body.find("ActualRows"), cost = body.find("TotalCost"), wal = body.find("WalBytes 0");
    ASSERT_NE(rows, std::string::npos);
    ASSERT_NE(cost, std::string::npos);
    ASSERT_NE(wal, std::string::npos) << body;
    EXPECT_LT(rows, cost);
    EXPECT_LT(cost, wal);
    EXPECT_NE(row.find("TotalCost"), std::string::npos) << row;
    EXPECT_NE(row.find("WalBytes 0"), std::string::npos) << row;

    // Without relation, index and enabled ranges the body is empty.
    for (auto& [m, r] : heat.fields) r.enabled = false;
    auto root = state.plan_graph.root.lock();
    Plan bare;
    // The bare plan points at the same heat object whose ranges were just switched off, so the
    // payload sees them as disabled without a graph around it.
    bare.heat_ranges = state.history[0].heat;
    PlanPayload empty(std::move(bare));
    gui.frame([&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        body = test::capture_text([&] { empty.payload_body(); });
    });
    EXPECT_TRUE(body.find_first_not_of(" \n") == std::string::npos) << body;
}

// The chosen node's heading in a detail panel narrower than it shows whole
// on hover.
TEST(PlanNodeContent, ACutDetailHeadingShowsWholeOnHover) {
    test::GuiHarness gui;
    PlansState state;
    history_push(state, PlanHistoryEntry{});
    build_plan_graph(state, document(fixture("index_only_scan_analyze.json")));
    graph_view::GraphNode* scan = nullptr;
    for (const auto& [id, node] : state.plan_graph.nodes)
        if (node->payload_as<PlanPayload>()->plan.index_name) scan = node.get();
    ASSERT_TRUE(scan);
    const std::string title(scan->payload_as<PlanPayload>()->payload_title());
    // At 1200 px the title fits and no tooltip may appear; at 150 px it is cut and hovering must
    // show it whole. The 1000 in the check below merely separates the two widths.
    for (const float width : {1200.0f, 150.0f}) {
        SCOPED_TRACE(width);
        const auto draw = [&] {
            ui::PanelWindow host("##host", {0, 0}, {width, 400});
            db_plan_node_detail(*scan);
        };
        EXPECT_EQ(test::shows_whole_on_hover(gui, draw, "##host", title), width < 1000.0f)
            << "a tooltip only where the panel cuts " << title;
    }
}

// A node's heat figure as drawn, in the graph's node window and in the
// list's row: costs past 2^24 and counts past 2^53 keep every digit.
TEST(PlanNodeContent, HeatFiguresKeepEveryDigitInTheGraphAndTheList) {
    // One figure, the text it must be drawn as, and the texts it would turn into if it passed
    // through a narrower type on the way.
    struct Case {
        HeatMetric metric;
        const char* shown;
        std::vector<std::string> rounded;  // as a float, as a double
    };
    // Near 3.5e10 neighbouring floats are 4096 apart, so 35157189223.75 would become 35157188608,
    // or 35157190000 when cut to seven digits. 9007199254740993 is 2^53 + 1, the first whole
    // number a double can't hold; it would become 9007199254740992.
    const Case cases[] = {
        {HeatMetric::TotalCost, "35157189223.75", {"35157190000", "35157188608"}},
        {HeatMetric::PlanRows, "9007199254740993", {"9007199000000000", "9007199254740992"}},
    };
    for (const Case& c : cases) {
        // Mode 1 is the graph and 0 the list. Each pass builds its own harness and state, so
        // windows and open flags from one mode can't leak into the other.
        for (const std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{0}}) {
            SCOPED_TRACE(::testing::Message() << heat_metric_name(c.metric) << (mode == 1 ? " graph" : " list"));
            test::GuiHarness gui;
            test::FakeFileDialog dialog;
            PlansState state;
            history_push(state, PlanHistoryEntry{});
            // The metric has to be present in the entry's heat fields for its figure to be drawn;
            // each case adds just its own.
            state.history[0].heat->fields[c.metric] = new_heat_range(c.metric);
            state.documents.push_back(document(
                R"([{"Plan": {"Node Type": "Seq Scan", "Relation Name": "orders", "Total Cost": 35157189223.75,)"
                R"("Plan Rows": 9007199254740993}}])"));
            build_plan_graph(state, state.documents.front());
            state.plan_graph.set_all_open(true);  // node windows start folded to their title
            state.view_mode = mode;
            gui.frames(4, [&] {
                ui::PanelWindow host("##host", {0, 0}, {1280, 800});
                show_plans_tab(state, info_rows::english(), dialog);
            });
            // The node windows are windows of their own beside the tab.
            const std::string drawn = test::drawn_glyphs(mode == 1 ? "###node_" : "##host");
            EXPECT_NE(drawn.find(heat_metric_name(c.metric)), std::string::npos) << drawn;
            EXPECT_NE(drawn.find(c.shown), std::string::npos) << drawn;
            // The right digits somewhere aren't enough: a rounded copy of the same figure
            // elsewhere in the window also fails.
            for (const std::string& r : c.rounded) EXPECT_EQ(drawn.find(r), std::string::npos) << drawn;
        }
    }
}

TEST(PlanNodeContent, RangeColours) {
    // On the span 0 to 10 the value 5 sits at the fraction 0.5. 20 would give 2 and -3 would give
    // -0.3, so both are held to the nearer end. NaN compares false with everything, which plain
    // clamping may let through, so it has its own check and must take the colour of 0.
    HeatRange r{true, HeatMetric::TotalCost, {0, 10}, {0, 10}};
    EXPECT_EQ(heat_range_colour(r, 0), heat_colour(0));
    EXPECT_EQ(heat_range_colour(r, 5), heat_colour(0.5f));
    EXPECT_EQ(heat_range_colour(r, 20), heat_colour(1));   // clamped
    EXPECT_EQ(heat_range_colour(r, -3), heat_colour(0));
    EXPECT_EQ(heat_range_colour(r, std::nanf("")), heat_colour(0));
    // With both ends at 4 the fraction would be 0 / 0. Only the alpha is checked, since nothing of
    // the colour is visible at alpha 0.
    r.display = {4, 4};
    EXPECT_EQ(heat_range_colour(r, 4).a, 0);  // empty span: invisible
}

TEST(PlansTab, SwitchesGreyedWithoutAnalyze) {
    test::GuiHarness gui;
    ExplainForm form;
    const auto draw = [&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        explain_analyze_options(form, info_rows::english());
    };
    gui.frame(draw);
    ImGuiWindow* row = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("explain_options") != std::string_view::npos) row = w;
    ASSERT_TRUE(row);
    // The IDs are hashed from the row window and the full label, so they match only while the
    // English labels read exactly like this and the switches sit directly in that window.
    const ImGuiID buffers = row->GetID("Buffers##buffers"), costs = row->GetID("Costs##costs");
    // ImGui doesn't let a disabled item be activated, so analyze has to be on before the two
    // switches are clicked.
    form.analyze = true;
    gui.activate(buffers, draw);
    gui.frames(2, draw);
    EXPECT_TRUE(form.buffers);
    gui.activate(costs, draw);
    gui.frames(2, draw);
    EXPECT_TRUE(form.costs);
    // Greyed, it keeps its value: sweep the mouse along the row and look for
    // greyed items under it.
    const auto greyed_items_under_mouse = [&] {
        int greyed = 0;
        const float y = row->Pos.y + ImGui::GetFrameHeight() * 0.5f;
        for (float x = row->Pos.x; x < row->Pos.x + row->Size.x; x += 6.0f) {
            gui.move_mouse({x, y});
            gui.frame(draw);
            if (GImGui->HoveredIdDisabled) ++greyed;
        }
        return greyed;
    };
    EXPECT_EQ(greyed_items_under_mouse(), 0);
    form.analyze = false;
    // More than three hits rules out a single sliver of a greyed item at one stop.
    EXPECT_GT(greyed_items_under_mouse(), 3);
    EXPECT_TRUE(form.buffers);
}

TEST(PlansTab, WholeTabDrawsInBothModes) {
    test::GuiHarness gui;
    test::FakeFileDialog dialog;
    PlansState state;
    // With costs and analyze on, the form offers heat metrics; the end of the test resets the form
    // to take them away again.
    state.form.costs = state.form.analyze = true;
    history_push(state, PlanHistoryEntry{});
    state.documents.push_back(document(fixture("update_with_trigger.json")));
    build_plan_graph(state, state.documents.front());
    state.show_summary = state.show_heat = true;
    std::string text;
    const auto draw = [&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        text = test::capture_text([&] { show_plans_tab(state, info_rows::english(), dialog); });
    };
    gui.frames(3, draw);
    EXPECT_NE(text.find("Explain"), std::string::npos) << text;
    EXPECT_NE(text.find("Trigger Name"), std::string::npos) << text;  // the summary
    // The graph hands out its root through a weak reference, so it is locked and checked before
    // use. The held pointer then serves as the selection as well.
    auto root = state.plan_graph.root.lock();
    ASSERT_TRUE(root);
    EXPECT_NE(text.find(std::string(root->payload->payload_title())), std::string::npos);
    // A chosen node opens the detail panel with its field rows.
    state.plan_graph.selection = root;
    gui.frames(2, draw);
    EXPECT_NE(text.find("Relation Name orders"), std::string::npos) << text;
    state.view_mode = 1;
    gui.frames(5, draw);
    // A cleared flag shows that the graph finished its layout within these five frames and isn't
    // asking for another one.
    EXPECT_FALSE(state.plan_graph.relayout);
    // No heat metric offered: no Heat toggle.
    state.form = ExplainForm{};
    gui.frames(2, draw);
    EXPECT_EQ(text.find("Heat"), std::string::npos) << text;
}

// The graph keeps its half of the tab as the window changes: first shown
// in the central panel at 1600x1000, then at the default 900x550, it is
// never pushed out by the history and editor above it; a drag of the
// divider sets the share that later sizes keep.
TEST(PlansTab, GraphKeepsItsShareOfTheTabWhenTheWindowChanges) {
    test::GuiHarness gui{{1600, 1000}};
    test::FakeFileDialog dialog;
    PlansState state;
    history_push(state, PlanHistoryEntry{});
    state.documents.push_back(document(fixture("update_with_trigger.json")));
    build_plan_graph(state, state.documents.front());
    state.view_mode = 1;
    // The draw lambda holds this by reference, so assigning a new size resizes the host window on
    // the next frame.
    ImVec2 size{1380, 830};
    const auto draw = [&] {
        ui::PanelWindow host("##host", {0, 0}, size);
        show_plans_tab(state, info_rows::english(), dialog);
    };
    // The lower part of the split, and the graph's own frame inside it.
    const auto part = [](std::string_view name, ImGuiWindow* parent) -> ImGuiWindow* {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find(name) != std::string_view::npos &&
                (!parent || w->ParentWindow == parent))
                return w;
        return nullptr;
    };
    struct Step {
        ImVec2 size;
        float share;
    };
    // Going large, small and large again catches a split that remembers pixels: a height kept from
    // 830 would overfill 380, and one squeezed at 380 would stay too small on the way back.
    for (const Step step : {Step{{1380, 830}, 0.5f}, Step{{680, 380}, 0.5f}, Step{{1380, 830}, 0.5f}}) {
        SCOPED_TRACE(::testing::Message() << step.size.x << "x" << step.size.y);
        size = step.size;
        gui.frames(3, draw);
        const float line = ImGui::GetTextLineHeightWithSpacing();
        ImGuiWindow* host = test::GuiHarness::window("##host");
        ASSERT_NE(host, nullptr);
        ImGuiWindow* views = part("/rest_", host);
        ImGuiWindow* graph = part("##graph_area", nullptr);
        ASSERT_NE(views, nullptr);
        ASSERT_NE(graph, nullptr);
        const float space = host->ContentRegionRect.GetHeight();
        // The share belongs to the part above the divider, so the views get the remainder. The 8
        // px leave room for the divider and spacing.
        EXPECT_NEAR(views->Size.y, space * (1.0f - step.share), 8.0f) << "the views have their share";
        EXPECT_GE(graph->Size.y, 4.0f * line) << "the graph shows more than its frame";
    }

    // Dragging the divider 100 px up gives the views that much more, and
    // they keep that share in the smaller window.
    ImGuiWindow* views = part("/rest_", test::GuiHarness::window("##host"));
    ASSERT_NE(views, nullptr);
    const float before = views->Size.y;
    // The divider lies just above the views, so 3 px over their top edge lands on it. The pointer
    // rests there for one frame before the press, so that ImGui already has the divider hovered
    // when the button goes down.
    const ImVec2 divider{400.0f, views->Pos.y - 3.0f};
    gui.move_mouse(divider);
    gui.frame(draw);
    gui.press_mouse();
    gui.frame(draw);
    // Five steps of 20 px, each with its own frame, make up the 100 px and let the split follow as
    // it would under a real drag.
    for (int i = 1; i <= 5; ++i) {
        gui.move_mouse({divider.x, divider.y - 20.0f * static_cast<float>(i)});
        gui.frame(draw);
    }
    gui.release_mouse();
    gui.frames(2, draw);
    views = part("/rest_", test::GuiHarness::window("##host"));
    EXPECT_NEAR(views->Size.y, before + 100.0f, 2.0f) << "the divider follows the pointer";
    const float share = views->Size.y / test::GuiHarness::window("##host")->ContentRegionRect.GetHeight();
    size = {680, 380};
    gui.frames(3, draw);
    views = part("/rest_", test::GuiHarness::window("##host"));
    // At a window height of 380 the tolerance of 0.03 is at most about 11 px.
    EXPECT_NEAR(views->Size.y / test::GuiHarness::window("##host")->ContentRegionRect.GetHeight(), share, 0.03f)
        << "the smaller window keeps the dragged share";

    // Dragged down as far as it goes, the divider still leaves the views
    // row, the graph's toolbar and a few lines of the graph below it.
    const float small = views->Size.y;
    const ImVec2 low{400.0f, views->Pos.y - 3.0f};
    gui.move_mouse(low);
    gui.frame(draw);
    gui.press_mouse();
    gui.frame(draw);
    // The pointer goes 500 px down, more than the 380 px window is high, so the lower limit must
    // stop the divider, not the end of the drag.
    for (int i = 1; i <= 5; ++i) {
        gui.move_mouse({low.x, low.y + 100.0f * static_cast<float>(i)});
        gui.frame(draw);
    }
    gui.release_mouse();
    gui.frames(2, draw);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    views = part("/rest_", test::GuiHarness::window("##host"));
    ASSERT_NE(views, nullptr);
    // Without this check the limits below would also pass if the drag had never taken hold.
    EXPECT_LT(views->Size.y, small - 20.0f) << "the divider went down";
    ImGuiWindow* graph = part("##graph_area", nullptr);
    ASSERT_NE(graph, nullptr) << "the graph is still drawn";
    EXPECT_GE(graph->Size.y, 4.0f * line) << "four lines of the graph";
    EXPECT_LE(graph->Pos.y + graph->Size.y, views->Pos.y + views->Size.y + 1.0f) << "inside the views part";
}

TEST(PlansTab, ExplainButtonSendsAndShowsThePlan) {
    test::TestAgent server;
    // The plan is JSON carried as a string inside the reply's JSON, so it has to be quoted and
    // escaped before it goes into "output".
    server.on_preset("explain-analyze",
                     {200, "OK", std::string("{\"result_code\":0,\"output\":") + json::quoted(fixture("cte.json")) + "}"});
    test::GuiHarness gui;
    PlansState state;
    state.agent = std::make_shared<agent::Agent>();
    // Points the agent at the test server's port, so the button's request goes over a real local
    // connection.
    state.agent->host = "127.0.0.1";
    state.agent->port = server.port();
    state.connection.host = "127.0.0.1";
    std::string text;
    const auto draw = [&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        explain_request(info_rows::english(), state);
    };
    gui.frame(draw);
    gui.activate(test::GuiHarness::id_in("##host", {"Explain##explain"}), draw);
    ASSERT_TRUE(server.wait_for_requests(1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The reply arrives while the interface keeps running, and the request view is called in every
    // pass to pick it up. The loop ends on a history entry, on an error or after five seconds, so
    // a lost reply fails the test instead of hanging it.
    while (state.history.empty() && !(state.explain_pending && state.explain_pending->error) &&
           std::chrono::steady_clock::now() < until) {
        gui.frame(draw);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state.history.size(), 1u) << (state.explain_pending && state.explain_pending->error ? *state.explain_pending->error : "");
    EXPECT_FALSE(state.plan_graph.nodes.empty());
    // A finished request must be cleared once its plan is in the history and the graph.
    EXPECT_FALSE(state.explain_pending);
}

}  // namespace
}  // namespace velk::tree::instance::database::plans
