/*
 * Checks how sizes are written as text and how a node tree becomes a chart of nested boxes. The
 * layout tests build nodes with sizes of their own, let sum_space add up the totals and then
 * compare box positions with widths worked out by hand. That order matters, since a box's width is
 * its total's share of its parent's total. The last test draws a chart through ImGui and reads the
 * tooltip back from the clipboard.
 */
#include "tree/space/binary_size.h"
#include "tree/space/chart.h"
#include "tree/space/chart_layout.h"

#include "support/gui_harness.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velk::tree::space {
namespace {

using testing::Counting;

TEST(BinarySizeText, BinaryUnitsWithOneDecimal) {
    struct Case {
        double bytes;
        std::string text;
    };
    // The unit is chosen before rounding: 1048575 is still below 1 MiB, so it is written as 1024
    // KiB. 123456789 / 1048576 is 117.74, shown as 117.7, and a decimal of zero is dropped.
    // Negative sizes count as 0. The last literal, 2^64 - 1, rounds to 2^64 as a double, which is
    // 16 EiB.
    const Case cases[] = {{0, "0 B"},
                          {-5, "0 B"},
                          {1, "1 B"},
                          {1023, "1023 B"},
                          {1024, "1 KiB"},
                          {1536, "1.5 KiB"},
                          {1048575, "1024 KiB"},
                          {1048576, "1 MiB"},
                          {123456789, "117.7 MiB"},
                          {13876583, "13.2 MiB"},
                          {std::ldexp(1.0, 30), "1 GiB"},
                          {std::ldexp(1.0, 40), "1 TiB"},
                          {18446744073709551615.0, "16 EiB"}};
    for (const Case& c : cases) EXPECT_EQ(binary_size_text(c.bytes), c.text) << c.bytes;
}

struct Chart : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    // Sets only the node's own size. Totals that include children need sum_space on the top node
    // after the tree is complete.
    NodeRef node(NodeId id, std::string name, std::uint64_t size) {
        auto n = std::make_shared<Counting>(NodeHeader(id, std::move(name), "", net::make_address(), agent));
        n->header_mut().space_chunk.size = size;
        return n;
    }
};

TEST_F(Chart, ChildrenShareTheParentWidthOneRowLower) {
    NodeRef parent = node({1, 0, 0, NodeType::Host}, "p", 0);
    parent->add_child(node({2, 1, 0, NodeType::Instance}, "a", 600));
    parent->add_child(node({3, 1, 0, NodeType::Instance}, "b", 400));
    sum_space(parent->header_mut());
    // The total is 1000 over 500 px, so "a" gets 600 / 1000 * 500 = 300 px and "b" 200 px,
    // starting at 10 + 300 = 310. The children's row is 100 px below the parent's: 20 + 100 = 120.
    const ChartLayout chart = layout_node_chart(parent->header(), 10, 20, 500);
    ASSERT_EQ(chart.boxes.size(), 3u);
    EXPECT_FLOAT_EQ(chart.boxes[0].width, 500);
    EXPECT_EQ(chart.boxes[0].caption, "p");
    EXPECT_FLOAT_EQ(chart.boxes[1].x, 10);
    EXPECT_FLOAT_EQ(chart.boxes[1].y, 120);
    EXPECT_FLOAT_EQ(chart.boxes[1].width, 300);
    EXPECT_FLOAT_EQ(chart.boxes[2].x, 310);
    EXPECT_FLOAT_EQ(chart.boxes[2].width, 200);
    EXPECT_FLOAT_EQ(chart.lowest, 20);  // nodes alone never move the chunk rows' bottom
}

TEST_F(Chart, OwnSizeLeavesTheRestOfTheRowEmptyAndChunksFollowTheChildren) {
    NodeRef parent = node({1, 0, 0, NodeType::Instance}, "i", 500);
    parent->add_child(node({2, 1, 0, NodeType::Database}, "db", 500));
    SpaceChunk wal{.name = "WAL", .detail = {}, .children = {}};
    wal.size = 1000;
    SpaceChunk tbs{.name = "TBS", .detail = {}, .children = {}};
    tbs.children.push_back(SpaceChunk{.name = "pg_default", .detail = {}, .children = {}});
    tbs.children.back().size = 1000;
    // The chunks are copied in here, so they must be complete by now, and sum_space has to come
    // after.
    parent->header_mut().space_chunk.children = {wal, tbs};
    sum_space(parent->header_mut());
    // The total is 500 own + 500 db + 1000 WAL + 1000 in TBS = 3000 over 300 px, so 500 takes 50
    // px and 1000 takes 100. The db ends at 50, WAL at 150 and TBS at 250, which leaves 50 px for
    // the node's own size. The box inside TBS lies two rows down at 200 and ends at 300, the
    // lowest point.
    const ChartLayout chart = layout_node_chart(parent->header(), 0, 0, 300);
    ASSERT_EQ(chart.boxes.size(), 5u);
    EXPECT_EQ(chart.boxes[1].caption, "db");
    EXPECT_FLOAT_EQ(chart.boxes[1].width, 50);
    EXPECT_EQ(chart.boxes[2].caption, "WAL");
    EXPECT_FLOAT_EQ(chart.boxes[2].x, 50);
    EXPECT_FLOAT_EQ(chart.boxes[3].x, 150);
    EXPECT_EQ(chart.boxes[4].caption, "pg_default");
    EXPECT_FLOAT_EQ(chart.boxes[4].y, 200);
    EXPECT_FLOAT_EQ(chart.lowest, 300);

    NodeRef half = node({5, 0, 0, NodeType::Host}, "h", 500);
    half->add_child(node({6, 5, 0, NodeType::Instance}, "c", 500));
    sum_space(half->header_mut());
    const ChartLayout h = layout_node_chart(half->header(), 0, 0, 500);
    ASSERT_EQ(h.boxes.size(), 2u);
    EXPECT_FLOAT_EQ(h.boxes[1].width, 250);  // the right half stays empty
}

TEST_F(Chart, EmptyAndNarrowBoxes) {
    NodeRef empty = node({1, 0, 0, NodeType::Host}, "e", 0);
    EXPECT_TRUE(layout_node_chart(empty->header(), 0, 0, 500).boxes.empty());
    // Sub-chunks of total 0 still reach the reserved area's bottom.
    empty->header_mut().space_chunk.children.push_back(SpaceChunk{.name = "Logs", .detail = {}, .children = {}});
    const ChartLayout zero = layout_node_chart(empty->header(), 0, 0, 500);
    EXPECT_TRUE(zero.boxes.empty());
    // The parent's row and the chunks' row are 100 px each, so the space is kept even though no
    // box is drawn.
    EXPECT_FLOAT_EQ(zero.lowest, 200);

    NodeRef parent = node({2, 0, 0, NodeType::Host}, "p", 0);
    parent->add_child(node({3, 2, 0, NodeType::Instance}, "wide", 967));
    parent->add_child(node({4, 2, 0, NodeType::Instance}, "fifteen", 30));
    parent->add_child(node({5, 2, 0, NodeType::Instance}, "one", 2));
    parent->add_child(node({6, 2, 0, NodeType::Instance}, "none", 1));
    sum_space(parent->header_mut());
    // The sizes add up to 1000 over 500 px: 483.5, 15, 1 and 0.5 px. The last two are too narrow
    // and get no box.
    const ChartLayout chart = layout_node_chart(parent->header(), 0, 0, 500);
    std::vector<std::string_view> drawn;
    for (const ChartBox& b : chart.boxes) drawn.push_back(b.caption);
    // "fifteen" comes before "wide" although it was added later and is smaller, so neither the
    // order of adding nor the size decides the order.
    EXPECT_EQ(drawn, (std::vector<std::string_view>{"p", "fifteen", "wide"}));
    EXPECT_FLOAT_EQ(chart.boxes[1].width, 15);
}

TEST(ChartColours, WhiteFillsAtATenthInsideAnOpaqueOutline) {
    // A tenth of 255 is 25.5, which rounds up to 26.
    EXPECT_EQ(box_fill_colour(kWhite), rgba(255, 255, 255, 26));
    EXPECT_EQ(box_outline_colour(kWhite), rgba(255, 255, 255, 255));
    // The outline doesn't just raise the alpha: blue goes from 70 to 255 as well.
    EXPECT_EQ(box_outline_colour(rgba(0, 0, 70, 70)), rgba(0, 0, 255, 255));
}

TEST_F(Chart, DrawsHeadlessWithHostileAndLongCaptions) {
    test::GuiHarness gui;
    // This name would change if it were used as a printf format or as an ImGui label, where "##"
    // hides what follows.
    NodeRef parent = node({1, 0, 0, NodeType::Host}, "%s%n##x###y", 0);
    parent->add_child(node({2, 1, 0, NodeType::Instance}, std::string(500, 'w'), 100));
    parent->add_child(node({3, 1, 0, NodeType::Instance}, "{}", 3));
    sum_space(parent->header_mut());
    // A tooltip is a window of its own and ends ImGui's log when it ends; a
    // clipboard log leaves the text up to there.
    std::string logged;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        ui::Window w("##center");
        ImGui::LogToClipboard(0);
        parent->show_space_chart();
        ImGui::LogFinish();
        logged = ImGui::GetClipboardText();
    };
    gui.frames(2, draw);
    ImGuiWindow* area = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).starts_with("##center/##space_chart")) area = w;
    ASSERT_NE(area, nullptr);
    // The host's row and its instances' row below it.
    EXPECT_NEAR(area->ContentSize.y, 2 * kRowHeight, 1.0f) << "the scroll area reaches the lowest row";
    EXPECT_EQ(logged.find("%s%n##x###y"), std::string::npos) << "no tooltip before hovering: " << logged;

    // 10 px in from the corner is inside the first row, which the host's box fills from the left.
    gui.move_mouse({area->Pos.x + 10, area->Pos.y + 10});  // over the host's own box
    gui.frames(2, draw);
    // The host has no size of its own, so the tooltip must give the sum of its instances, 100 + 3
    // = 103.
    EXPECT_NE(logged.find("%s%n##x###y\n" + binary_size_text(103.0)), std::string::npos)
        << "the tooltip names the box as it is: " << logged;
}

}  // namespace
}  // namespace velk::tree::space
