/*
 * Draws node pages, headers and child tables into a real ImGui context and checks what each frame
 * leaves behind: logged text, window and table state, item rectangles and drawn glyphs. A test
 * builds nodes whose agent points at a local test server, wraps a draw call in a window, runs
 * frames through the harness and then inspects the result. Button presses, clicks and wheel turns
 * go through the same draw function, so input meets the layout of an earlier frame. Where an
 * update is involved, the server's reply has to be preset before the request goes out and waited
 * for before the frames that take it in.
 */
#include "tree/node_panel/panel.h"

#include "tree/node_panel/child_table.h"

#include "support/draw_room.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/text_capture.h"
#include "support/test_agent.h"
#include "tree/group/group.h"
#include "tree/tree.h"
#include "ui/scope.h"
#include "ui/fonts.h"
#include "ui/fit_table.h"
#include "ui/shown_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <limits>
#include <optional>
#include <string>

namespace velk::tree::node_panel {
namespace {

// Stands in for a concrete node type. Its overrides count the calls instead of loading anything,
// so a test can tell a refresh asked for once from a poll made in every frame.
struct Probe : Node {
    using Node::Node;
    int refreshes = 0;
    int polls = 0;
    void refresh() override { ++refreshes; }
    void poll_panel() override { ++polls; }
};

constexpr ImGuiWindowFlags kBare = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings;

// Members are initialised in declaration order, and the tree takes the agent handle in its
// initialiser, so the agent has to stay declared above the tree. The harness comes first and is
// therefore destroyed last, after everything that was drawn with it.
struct PanelFixture : ::testing::Test {
    test::GuiHarness gui;
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::string logged_text;  // what the last frame wrote as text

    // Gives the agent the same host and port that header() puts into a node's address, so the
    // agent and the nodes both refer to the test server.
    PanelFixture() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
    }

    NodeHeader header(NodeId id, std::string name, std::string comment = "") {
        return NodeHeader(id, std::move(name), std::move(comment), net::make_address("127.0.0.1", server.port()),
                          agent);
    }

    // One window "T" at the origin; the frame's text output is kept.
    std::function<void()> in_window(std::function<void()> draw) {
        // The draw function is copied into the closure, so a temporary lambda may be passed in.
        // Whatever that lambda captures by reference, and the fixture itself, must still outlive
        // each frame that runs the result.
        return [this, draw] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ui::Window window{"T", nullptr, kBare};
            ImGui::LogToBuffer();
            draw();
            // The text has to be copied here, because LogFinish clears ImGui's buffer. Each frame
            // overwrites the previous capture.
            logged_text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        };
    }
    // A plain substring search over the last frame. A short text also matches inside a longer one,
    // so a negative check needs a text that occurs nowhere else on the page.
    bool shows(std::string_view s) const { return logged_text.find(s) != std::string::npos; }
};

// Five frames after one selection give five polls but a single refresh, which shows that polling
// follows frames while the first load follows selections. Three more frames after selecting the
// node again raise the refresh count to two, not to five.
TEST_F(PanelFixture, PageHasThreeAreasAndRunsTheFirstShowOncePerSelection) {
    auto node = std::make_shared<Probe>(header({9, 0, 0, NodeType::Table}, "orders"));
    tree.select_node(node);
    const auto draw = in_window([&] { tree.current()->show_panel(tree, info_rows::english()); });
    gui.frames(5, draw);
    EXPECT_EQ(node->refreshes, 1);
    EXPECT_EQ(node->polls, 5);
    int areas = 0;
    // Counts direct children of the window that were submitted in the last frame. A child window
    // nested inside an area has that area as its parent and stays out of the count.
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == test::GuiHarness::window("T") && w->Active) ++areas;
    EXPECT_EQ(areas, 3);
    // A second selection of the same node asks again, once.
    tree.select_node(node);
    gui.frames(3, draw);
    EXPECT_EQ(node->refreshes, 2);
}

TEST_F(PanelFixture, EditApplyAndRefreshThroughTheButtons) {
    auto node = std::make_shared<Probe>(header({7, 1, 0, NodeType::Group}, "old", "stored comment"));
    // Marks the first show as already done, so the refresh counted at the end of the test can be
    // put down to the button alone.
    node->set_init();
    const auto draw = in_window([&] { node->show_header(tree, info_rows::english()); });
    gui.frame(draw);
    EXPECT_TRUE(shows("old"));
    EXPECT_TRUE(shows("Comment"));
    EXPECT_TRUE(shows("stored comment"));

    // One id serves both for starting the edit and for applying it. If the button's label changed
    // with the editing state, its id would change too and the second press would miss.
    const ImGuiID edit = test::GuiHarness::id_in("T", {info_rows::icon("edit")});
    const ImGuiID refresh = test::GuiHarness::id_in("T", {info_rows::icon("refresh")});
    gui.activate(edit, draw);
    ASSERT_TRUE(node->header().info.is_editing());
    // The first press opens the edit and leaves the request slot empty; the second press is the
    // one that sends.
    EXPECT_FALSE(node->header().promise_update_info);

    // The reply must be in place before the next press, since that press sends the request.
    server.on_preset("node-tree-upd", {200, "OK", R"({"result_code":0,"output":{"name":"new","comment":"c2"}})"});
    gui.activate(edit, draw);
    ASSERT_TRUE(node->header().promise_update_info);
    // Waiting puts the reply into the slot but does not apply it. The two frames that follow poll
    // the slot, store the new record and draw it.
    ASSERT_NE(test::wait_for_reply(*node->header_mut().promise_update_info), nullptr);
    gui.frames(2, draw);
    EXPECT_FALSE(node->header().info.is_editing());
    EXPECT_EQ(node->name(), "new");
    EXPECT_TRUE(shows("c2"));

    gui.activate(edit, draw);
    // Types into an open edit and then presses refresh. The stored name stays "new", so the typed
    // text was dropped and not sent.
    node->header_mut().info.edit().name = "typed";
    gui.activate(refresh, draw);
    EXPECT_EQ(node->refreshes, 1);
    EXPECT_FALSE(node->header().info.is_editing());
    EXPECT_EQ(node->name(), "new");
}

// A comment longer than the page header is cut at the header's edge with
// the mark, leaves the header without a sideways bar, and reads whole on
// hover; a short one is drawn whole, with no tooltip.
TEST_F(PanelFixture, ALongCommentIsCutAtTheHeadersEdgeAndReadsWholeOnHover) {
    // The sentence has 69 characters, so the loop stops after nine copies with 621 characters, far
    // more than a line of the 1200 wide window holds.
    std::string comment;
    while (comment.size() < 600) comment += "Read-only reporting copy, refreshed nightly at 02:00 by the etl job; ";
    auto node = std::make_shared<Probe>(header({7, 1, 0, NodeType::Group}, "reporting", comment));
    node->set_init();
    tree.select_node(node);
    const auto draw = in_window([&] { tree.current()->show_panel(tree, info_rows::english()); });
    gui.frames(3, draw);
    ImGuiWindow* header_area = nullptr;
    // Takes the first active child of the window in ImGui's list as the header. This holds as long
    // as the header is the first area the page submits; moving another area before it would make
    // the checks below measure the wrong one.
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && w->ParentWindow == test::GuiHarness::window("T") && !header_area) header_area = w;
    ASSERT_NE(header_area, nullptr);
    EXPECT_EQ(header_area->ScrollMax.x, 0.0f) << "no sideways bar for the comment";
    const std::optional<ImRect> mark = test::drawn_text_box("T", std::string(ui::cut_mark()));
    ASSERT_TRUE(mark) << "the comment ends in the mark";
    // The mark's right end is compared with the visible edge of the header, with one pixel allowed
    // for rounding.
    EXPECT_LE(mark->Max.x, header_area->InnerClipRect.Max.x + 1.0f);
    EXPECT_TRUE(test::shows_whole_on_hover(gui, draw, "T", comment.substr(0, 40)));

    // Writes the stored record directly, without an edit or a request, so the next frames draw a
    // comment that needs no cut.
    node->header_mut().info.stored_mut().comment = "short comment";
    gui.frames(2, draw);
    EXPECT_TRUE(shows("short comment"));
    EXPECT_FALSE(test::shows_whole_on_hover(gui, draw, "T", "short comment"));
}

// The failed request is kept in its slot with an error instead of being cleared, and the header
// goes on working around it: three frames still make three polls, and the agent's status is still
// requested under its host name.
TEST_F(PanelFixture, FailedUpdateKeepsThePanelPollAndTheAgentStatusGoing) {
    server.on_preset("node-tree-upd", {500, "Server Error", ""});
    auto host = std::make_shared<Probe>(header({5, 0, 0, NodeType::Host}, "db1"));
    host->set_init();
    host->header_mut().info.start_edit();
    host->request_update();
    // The reply has to have arrived before the first frame, otherwise the frames could show the
    // pending state instead of the failure.
    ASSERT_NE(test::wait_for_reply(*host->header_mut().promise_update_info), nullptr);
    const auto draw = in_window([&] { show_header_info(*host, info_rows::english()); });
    gui.frames(3, draw);
    ASSERT_TRUE(host->header().promise_update_info);
    EXPECT_TRUE(host->header().promise_update_info->error);
    EXPECT_TRUE(shows(info_rows::icon("err")));
    EXPECT_EQ(host->polls, 3);
    EXPECT_TRUE(agent->status_requests.contains("127.0.0.1"));
    EXPECT_TRUE(shows(info_rows::icon("asterisk")));
}

TEST_F(PanelFixture, SummaryHeadersShowGlyphAndNameOnly) {
    auto node = std::make_shared<Probe>(header({4, 1, 1, NodeType::Folder}, ""));
    gui.frame(in_window([&] { show_total_header(*node, info_rows::english()); }));
    // The total header does not poll the node, while the schemas header below does so in its one
    // frame. That is why the count goes from zero to one.
    EXPECT_EQ(node->polls, 0);
    EXPECT_TRUE(shows(node_type_glyph(NodeType::Folder)));
    EXPECT_FALSE(shows(info_rows::icon("refresh")));
    gui.frame(in_window([&] { show_schemas_header(*node, info_rows::english()); }));
    EXPECT_EQ(node->polls, 1);
}

// In a narrow panel a wrapping header puts a long name under the glyph,
// whole, instead of cutting it at the edge; a short name stays beside it.
TEST_F(PanelFixture, WrappingSummaryHeaderMovesALongNameUnderTheGlyph) {
    const std::string long_name = "a_database_with_a_long_name";
    // Room for the name alone, not for the glyph beside it.
    float width = 0.0f;
    // The width is measured in a frame of its own, with the heading font active while the name is
    // measured. For a name 300 wide and a padding of 8 the window becomes 300 + 16 + 4 = 320,
    // which leaves 304 for content: enough for the name, with 4 to spare, but not for a glyph in
    // front of it.
    gui.frame([&] {
        ui::Font heading{ui::font(ui::TextStyle::Heading)};
        width = ImGui::CalcTextSize(long_name.c_str()).x + 2.0f * ImGui::GetStyle().WindowPadding.x + 4.0f;
    });
    const auto header_in = [&](std::string name, bool wraps) {
        auto node = std::make_shared<Probe>(header({4, 1, 1, NodeType::Folder}, std::move(name)));
        ImRect label;
        float edge = 0.0f;
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({width, 200});
            ui::Window window{"Narrow", nullptr, kBare};
            show_total_header(*node, info_rows::english(), wraps);
            // Reads the rectangle of the item submitted last, so the name must remain the header's
            // final item and nothing may be drawn between the two lines.
            label = GImGui->LastItemData.Rect;
            // The content region is relative to the window, so the window position is added to get
            // screen coordinates like those of the label.
            edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        });
        return std::pair{label, edge};
    };
    const auto [wrapped, edge] = header_in(long_name, true);
    // The unwrapped header also gives the reference position of a name that stands beside the
    // glyph, against which the other two are compared.
    const auto [cut, cut_edge] = header_in(long_name, false);
    const ImRect short_label = header_in("db", true).first;
    EXPECT_GT(wrapped.Min.y, cut.Min.y + 1.0f) << "the long name goes onto a line of its own";
    EXPECT_LT(wrapped.Min.x, cut.Min.x) << "starting at the left edge";
    EXPECT_GT(cut.Max.x, cut_edge) << "without wrapping it runs past the edge";
    EXPECT_LE(wrapped.Max.x, edge) << "and fits";
    EXPECT_FLOAT_EQ(short_label.Min.y, cut.Min.y) << "a short name stays beside the glyph";
}

// Adds a group whose type cell selects the kind of children its table lists. It starts at Host,
// and a test can change the cell between frames.
struct ChildTableFixture : PanelFixture {
    std::shared_ptr<group::Group> parent = std::make_shared<group::Group>(
        header({2, 0, 0, NodeType::Group}, "parent"), agent::make_cell<NodeType>(NodeType::Host));
    ImVec2 table_origin;

    // The language is captured by reference and must outlive the frames drawn with the returned
    // function.
    std::function<void()> table(const info_rows::Language& lang) {
        return in_window([this, &lang] {
            // Noted just before the table is drawn, so label_of() gives a usable position only
            // after at least one frame.
            table_origin = ImGui::GetCursorScreenPos();
            parent->show(tree, lang);
        });
    }
    // The centre of the label cell of body row `row`.
    ImVec2 label_of(int row) const {
        const float height = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
        // The extra 1.5 rows skip the caption row and reach the middle of the body row. With a
        // text height of 13 and a padding of 2 a row is 17 high, so row 0 is centred 25.5 below
        // the origin and row 1 42.5 below it.
        return {table_origin.x + 8, table_origin.y + height * (static_cast<float>(row) + 1.5f)};
    }
};

TEST_F(ChildTableFixture, CaptionsInBothLanguagesAndTheCommentTwin) {
    const struct {
        const info_rows::Language& lang;
        const char* name;
        const char* description;
        const char* comment;
    } languages[]{{info_rows::english(), "Name", "Description", "Comment"},
                  {info_rows::russian(), "Имя", "Описание", "Комментарий"}};
    for (const auto& l : languages) {
        gui.frame(table(l.lang));
        // Matches the complete caption row as one string, so the order of the three columns is
        // checked along with their wording.
        EXPECT_TRUE(shows(std::string("| ") + l.name + " | OID | " + l.description + " |"));
        gui.frame(in_window([&] {
            if (ui::Table t{"twin", 3}) {
                // The caller opens the header row; the function under test fills in its captions.
                ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
                child_table_header_with_comment(l.lang);
            }
        }));
        EXPECT_TRUE(shows(l.comment));
        // Holds because the twin's frame has replaced the text captured from the group's table.
        EXPECT_FALSE(shows(l.description));
    }
}

TEST_F(ChildTableFixture, RowsShowLabelOidAndStoredCommentAndFollowTheViewKind) {
    auto host = std::make_shared<Probe>(header({0, 2, 0, NodeType::Host}, "db1", "stored"));
    // The largest 64-bit unsigned value, together with the 0 of the node above, covers both ends
    // of the OID range. Passing through a signed type would print this one as -1.
    auto big = std::make_shared<Probe>(header({std::numeric_limits<std::uint64_t>::max(), 2, 0, NodeType::Host}, "db2"));
    auto cluster = std::make_shared<Probe>(header({30, 2, 0, NodeType::Cluster}, "ha"));
    parent->add_child(host);
    parent->add_child(big);
    parent->add_child(cluster);
    // The edit changes name and comment, but the row treats them differently: the label follows
    // the edited name, while the comment column keeps the stored text.
    host->header_mut().info.edit().name = "db1-edited";
    host->header_mut().info.edit().comment = "edited comment";
    gui.frame(table(info_rows::english()));
    EXPECT_TRUE(shows(host->label()));
    EXPECT_TRUE(shows("db1-edited"));
    EXPECT_TRUE(shows("stored"));
    EXPECT_FALSE(shows("edited comment"));
    EXPECT_TRUE(shows("| " + host->label() + " | 0 | stored |"));
    // An empty comment still takes up its cell, which appears in the log as two bars with nothing
    // between them.
    EXPECT_TRUE(shows("| " + big->label() + " | 18446744073709551615 | |"));
    EXPECT_TRUE(shows("18446744073709551615"));
    // Works as a check because the two letters occur in no other text of this table.
    EXPECT_FALSE(shows("ha"));
    *parent->ty = NodeType::Cluster;
    // Changing the type cell alone is enough: the next frame lists the cluster and leaves out the
    // hosts, with no new selection or refresh.
    gui.frame(table(info_rows::english()));
    EXPECT_TRUE(shows(cluster->label()));
    EXPECT_FALSE(shows("db1-edited"));
}

TEST_F(ChildTableFixture, LinkClickSelectsTheChildAndDropsTheForwardHistory) {
    auto first = std::make_shared<Probe>(header({10, 2, 0, NodeType::Host}, "a"));
    auto second = std::make_shared<Probe>(header({11, 2, 0, NodeType::Host}, "b"));
    parent->add_child(first);
    parent->add_child(second);
    auto elsewhere = std::make_shared<Probe>(header({50, 0, 0, NodeType::Group}, "x"));
    tree.select_node(parent);
    tree.select_node(elsewhere);
    // Going back makes the parent current again and leaves the other group as forward history,
    // which the click below has to discard.
    tree.go_back();
    // Sets the flag so that its loss is visible. Selecting a node clears it, and since the frames
    // draw the parent's table and not the page of the selected child, it is still clear at the
    // end.
    second->set_init();
    const auto draw = table(info_rows::english());
    gui.frame(draw);
    // Rows count from zero, so row 1 is the second child. The history then holds the parent and
    // that child, two entries, with the forward one gone.
    gui.click(label_of(1), draw);
    EXPECT_EQ(tree.current(), second);
    ASSERT_EQ(tree.history.size(), 2u);
    EXPECT_EQ(tree.history[0].lock(), parent);
    EXPECT_FALSE(second->is_init());
}

TEST_F(ChildTableFixture, EveryNodeKeepsItsOwnColumnWidths) {
    auto other = std::make_shared<group::Group>(header({3, 0, 0, NodeType::Group}, "other"),
                                                agent::make_cell<NodeType>(NodeType::Host));
    parent->add_child(std::make_shared<Probe>(header({10, 2, 0, NodeType::Host}, "a much longer host name here")));
    other->add_child(std::make_shared<Probe>(header({11, 3, 0, NodeType::Host}, "b")));
    gui.frame(in_window([&] {
        parent->show(tree, info_rows::english());
        other->show(tree, info_rows::english());
    }));
    // ImGui fits columns to the content measured in an earlier frame, so the widths can be read
    // only after a second one.
    gui.frame(in_window([&] {
        parent->show(tree, info_rows::english());
        other->show(tree, info_rows::english());
    }));
    ImGuiWindow* window = test::GuiHarness::window("T");
    // Each table is looked up under an id made from its own node's id. If both groups used one id,
    // ImGui would keep a single set of columns for them.
    ImGuiTable* wide = ImGui::TableFindByID(window->GetID(node_id_debug_text(parent->id()).c_str()));
    ImGuiTable* narrow = ImGui::TableFindByID(window->GetID(node_id_debug_text(other->id()).c_str()));
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    const float label_width = ImGui::CalcTextSize(parent->children()[0]->label().c_str()).x;
    EXPECT_GE(wide->Columns[0].WidthGiven, label_width);
    EXPECT_LT(narrow->Columns[0].WidthGiven, label_width);
}

// A page narrower than its child table, as with the navigator widened to 400
// in a 900 wide window: the description keeps its caption and its texts
// whole, and the main area scrolls sideways, by its scroll bar and by Shift
// with the wheel.
TEST_F(ChildTableFixture, ANarrowPageScrollsSidewaysInsteadOfSqueezingTheDescription) {
    // A comment shorter than its caption: the caption sets the width.
    const std::string comment = "key";
    parent->add_child(std::make_shared<Probe>(
        header({10, 2, 0, NodeType::Host}, "customer_delivery_address [timestamp with time zone]", comment)));
    const auto draw = [&] {
        ImGui::SetNextWindowPos({400, 0});
        ImGui::SetNextWindowSize({420, 550});
        ui::Window window{"T", nullptr, kBare};
        parent->show_panel(tree, info_rows::english());
    };
    gui.frames(4, draw);
    // The areas are child windows named, as ImGui names them, after their ID.
    ImGuiWindow* page = test::GuiHarness::window("T");
    ASSERT_NE(page, nullptr);
    // The id is printed as eight upper-case hex digits with leading zeros, so an id of 0x1A2B
    // would give "T/00001A2B". It is computed from the page because ImGui seeds ids with the
    // enclosing window.
    const std::string name = fmt::format("T/{:08X}", page->GetID("##node_main_area"));
    ImGuiWindow* main = test::GuiHarness::window(name);
    ASSERT_NE(main, nullptr);
    const ImGuiTable* table = ImGui::TableFindByID(main->GetID(node_id_debug_text(parent->id()).c_str()));
    ASSERT_NE(table, nullptr);
    const ImGuiTableColumn& description = table->Columns[2];
    // Half a pixel is allowed for because ImGui may round column widths.
    EXPECT_GE(description.WidthGiven + 0.5f, ImGui::CalcTextSize("Description").x);
    EXPECT_GE(description.WidthGiven + 0.5f, ImGui::CalcTextSize(comment.c_str()).x) << "the comment is whole";
    EXPECT_GT(table->OuterRect.GetWidth(), main->InnerRect.GetWidth()) << "wider than the area";
    EXPECT_GT(main->ScrollMax.x, 0.0f);
    EXPECT_TRUE(main->ScrollbarX) << "with a scroll bar at the area's foot";

    ImGuiIO& io = ImGui::GetIO();
    // ImGui sends the wheel to the window under the mouse, so the pointer is moved over the main
    // area and two frames pass before the wheel turns.
    gui.move_mouse({main->InnerRect.Min.x + 40, main->InnerRect.Min.y + 10});
    gui.frames(2, draw);
    io.KeyShift = true;
    // With Shift held, ImGui applies the vertical wheel to the horizontal axis, and a negative
    // step scrolls towards the right. Shift is released after this one frame.
    io.MouseWheel = -1.0f;
    gui.frame(draw);
    io.KeyShift = false;
    gui.frames(2, draw);
    EXPECT_GT(main->Scroll.x, 0.0f) << "Shift with the wheel scrolls it sideways";
}

// A group whose comment and one child's comment hold 50 MB, shown and then
// edited: the page hands the toolkit what a screen shows, and the value
// being edited stays whole.
// A child named with 340 characters asks its column only for the fit's
// share: the columns after it stay in view, the name is cut with the mark
// there and reads whole on hover.
TEST_F(PanelFixture, ALongChildNameLeavesTheColumnsAfterItInView) {
    std::string name;
    while (name.size() < 340) name += "billing-standby-" + std::to_string(name.size()) + ".prod.example.internal ";
    // The loop may overshoot, so the name is trimmed to exactly 340 characters.
    name.resize(340);
    auto group = std::make_shared<group::Group>(header({2, 0, 0, NodeType::Group}, "hosts"),
                                                agent::make_cell<NodeType>(NodeType::Host));
    group->add_child(std::make_shared<Probe>(header({3, 2, 0, NodeType::Host}, name, "second site")));
    group->add_child(std::make_shared<Probe>(header({4, 2, 0, NodeType::Host}, "db2", "first site")));
    tree.select_node(group);
    const auto draw = in_window([&] { tree.current()->show_panel(tree, info_rows::english()); });
    gui.frames(ui::kFramesToFit + 2, draw);
    const ImGuiTable* table = nullptr;
    // Searches ImGui's table pool for a three-column table drawn in the current frame. Slots may
    // be empty, hence the null check, and if several tables matched, the last would be used.
    for (int i = 0; i < GImGui->Tables.GetMapSize(); ++i)
        if (const ImGuiTable* t = GImGui->Tables.TryGetMapData(i);
            t && t->LastFrameActive == GImGui->FrameCount && t->ColumnsCount == 3)
            table = t;
    ASSERT_NE(table, nullptr);
    const float right = table->InnerClipRect.Max.x;
    EXPECT_LE(table->Columns[0].MaxX, right * ui::kFitShareOfView + 40.0f) << "the name takes the fit's share";
    EXPECT_LE(table->Columns[1].MaxX, right) << "the OID is in view";
    // Measures where the text ends rather than the column, because the column itself may reach
    // further than its content.
    EXPECT_LE(table->Columns[2].WorkMinX + ImGui::CalcTextSize("second site").x, right) << "the comment is in view";
    EXPECT_TRUE(shows("second site")) << logged_text;
    EXPECT_NE(test::drawn_glyphs("T").find(std::string(ui::cut_mark())), std::string::npos) << "the name ends in the mark";
    EXPECT_TRUE(test::shows_whole_on_hover(gui, draw, "T", name.substr(0, 40)));
}

// Children named over two lines keep their rows one line high: the list
// ends at its last row, which scrolls into view whole, and no second line
// is drawn over the next row.
TEST_F(PanelFixture, ChildrenNamedOverTwoLinesKeepTheListReachingItsLastRow) {
    auto group = std::make_shared<group::Group>(header({2, 0, 0, NodeType::Group}, "hosts"),
                                                agent::make_cell<NodeType>(NodeType::Host));
    // Enough one-line rows to overflow the area. The check on the scroll range below guards this:
    // if the rows fitted, scrolling to the end would prove nothing.
    constexpr int kChildren = 60;
    for (int i = 0; i < kChildren; ++i)
        group->add_child(std::make_shared<Probe>(
            header({static_cast<std::uint64_t>(10 + i), 2, 0, NodeType::Host}, fmt::format("host{}\nsecondline", i))));
    tree.select_node(group);
    const auto draw = in_window([&] { tree.current()->show_panel(tree, info_rows::english()); });
    gui.frames(ui::kFramesToFit + 2, draw);
    ImGuiWindow* page = test::GuiHarness::window("T");
    ASSERT_NE(page, nullptr);
    ImGuiWindow* main = test::GuiHarness::window(fmt::format("T/{:08X}", page->GetID("##node_main_area")));
    ASSERT_NE(main, nullptr);
    ASSERT_GT(main->ScrollMax.y, 0.0f) << "the list is longer than its area";
    // Kept at the end while the scroll range settles.
    for (int f = 0; f < 4; ++f) {
        // The new position takes effect when the window is next begun, so each request is followed
        // by a frame.
        ImGui::SetScrollY(main, main->ScrollMax.y);
        gui.frame(draw);
    }
    // The last child is host59, a name contained in no other child's name, so the search cannot
    // settle on a different row.
    EXPECT_TRUE(test::drawn_whole_inside("T", fmt::format("host{}", kChildren - 1), main->InnerClipRect))
        << "the last child is drawn whole in view";
    EXPECT_EQ(test::drawn_glyphs("T").find("secondline"), std::string::npos) << "no second line is drawn";
}

TEST_F(PanelFixture, AFiftyMegabyteCommentReachesTheToolkitBounded) {
    // 50 shifted left by 20 bits is 52,428,800 bytes. The group and its child each get this
    // comment, so both the header and the table have to limit what they draw.
    const std::string comment(50u << 20, 'c');
    auto group = std::make_shared<group::Group>(header({2, 0, 0, NodeType::Group}, "hosts", comment),
                                                agent::make_cell<NodeType>(NodeType::Host));
    auto child = std::make_shared<Probe>(header({3, 2, 0, NodeType::Host}, "db1", comment));
    group->add_child(child);
    tree.select_node(group);
    const auto draw = in_window([&] { tree.current()->show_panel(tree, info_rows::english()); });
    const auto bounded = [] {
        const test::DrawRoom room = test::draw_room();
        EXPECT_LT(room.vertices, test::kBoundedVertices);
        EXPECT_LT(room.indices, test::kBoundedIndices);
    };
    // Until the child table stands fitted.
    for (int f = 0; f <= ui::kFramesToFit; ++f) {
        // The bounds are checked after each frame and not just at the end, so a first frame drawn
        // before the columns are fitted has to stay within them as well.
        gui.frame(draw);
        bounded();
    }
    EXPECT_TRUE(shows(ui::cut_mark()));
    EXPECT_LT(logged_text.size(), comment.size());
    // Calling edit() opens the edit even though its result is not used here.
    group->header_mut().info.edit();
    gui.frame(draw);
    bounded();
    ASSERT_TRUE(group->header().info.is_editing());
    // Cutting affects what is drawn; the value under edit keeps its full length, so applying it
    // would not lose text.
    EXPECT_EQ(group->header().info.current().comment.size(), comment.size());
}

}  // namespace
}  // namespace velk::tree::node_panel
