#include "nav_fixture.h"

#include "support/big_allocations.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/node_panel/header_actions.h"

#include <gtest/gtest.h>

namespace velk::tree::navigator {
namespace {

using testing::NavFixture;
using V = std::vector<std::string>;

struct Rows : ::testing::Test, NavFixture {
    // What the loops polled in one plain frame: the drawn child rows below the top.
    V polled() {
        log.clear();
        frame();
        V out;
        for (const auto& entry : log)
            if (entry.rfind("poll ", 0) == 0) out.push_back(entry.substr(5));
        return out;
    }
};

TEST_F(Rows, ARowOpensByItsFlagOrAroundTheCurrentNodeAndOnlyOpenRowsPollTheirChildren) {
    frame();
    EXPECT_EQ(polled(), V{});  // G, G2 and E are groups; nothing below a closed row runs
    g->header().opened = true;
    EXPECT_EQ(polled(), (V{"H"}));
    h->header().opened = true;
    EXPECT_EQ(polled(), (V{"I1", "I2", "H"}));  // depth first: H's loop runs inside H's row
}

TEST_F(Rows, TheCurrentNodeOpensItsAncestorsOnlyWhileItIsBelowThem) {
    select(i2);
    EXPECT_EQ(polled(), (V{"I1", "I2", "H"}));
    EXPECT_FALSE(g->header().opened);
    EXPECT_FALSE(h->header().opened);
    // The current node's own row is open only by its flag.
    select(h);
    EXPECT_EQ(polled(), (V{"H"}));
    tree.select_node(NodeWeak{});
    EXPECT_EQ(polled(), V{});
}

TEST_F(Rows, TheGroupViewChoosesHostsOrClustersChildGroupsShowInBoth) {
    auto inner = make_group({4, 1, 0, NodeType::Group}, "Inner");
    g->add_child(inner);
    g->header().opened = true;
    frame();
    EXPECT_EQ(polled(), (V{"H"}));
    *tree.view_kind = NodeType::Cluster;
    c->header().opened = true;
    EXPECT_EQ(polled(), (V{"I1", "C"}));
    EXPECT_TRUE(g->contains(kC));
    EXPECT_FALSE(g->contains(kH));
}

TEST_F(Rows, ALabelClickSelectsOnceResetsInitAndPollsWithoutRefresh) {
    g->header().opened = true;
    frame();
    h->set_init();
    log.clear();
    click(label_at(1, 1));
    ASSERT_EQ(tree.current(), h);
    EXPECT_EQ(tree.history.size(), 1u);
    EXPECT_FALSE(h->is_init());
    EXPECT_EQ(std::count(log.begin(), log.end(), "refresh H"), 0);

    // Again on the current row: no new entry, the pending move ends, init is reset.
    tree.move_source = kG;
    tree.move_node = kH;
    h->set_init();
    click(label_at(1, 1));
    EXPECT_EQ(tree.history.size(), 1u);
    EXPECT_EQ(tree.move_source, std::nullopt);
    EXPECT_FALSE(h->is_init());

    // A label elsewhere: one more entry, the move ends too.
    tree.move_source = kG;
    click(label_at(2, 0));
    EXPECT_EQ(tree.current(), g2);
    EXPECT_EQ(tree.history.size(), 2u);
    EXPECT_EQ(tree.move_source, std::nullopt);
}

TEST_F(Rows, AnExpanderClickOpensARowAndRefreshesItBeforeItsPoll) {
    g->header().opened = true;
    frame();
    log.clear();
    click(expander_at(1, 1));
    EXPECT_TRUE(h->header().opened);
    EXPECT_EQ(tree.current(), nullptr);
    const auto refresh = std::find(log.begin(), log.end(), "refresh H");
    ASSERT_NE(refresh, log.end());
    EXPECT_EQ(*(refresh + 1), "poll H");
    EXPECT_EQ(std::count(log.begin(), log.end(), "refresh H"), 1);
    // Its body is drawn in the same frame: the instances are polled right then.
    EXPECT_EQ(*(refresh - 1), "poll I2");

    // Closing it refreshes nothing and keeps polling H.
    log.clear();
    click(expander_at(1, 1));
    EXPECT_FALSE(h->header().opened);
    EXPECT_EQ(std::count(log.begin(), log.end(), "refresh H"), 0);
    EXPECT_EQ(polled(), (V{"H"}));
}

// A strovel cluster's own refresh sends nothing, yet its expanded row shows
// its members: expanding it asks the pool's member for the map and the info.
TEST_F(Rows, ExpandingAStrovelRowAsksForItsMapAndInfo) {
    test::TestAgent member;
    member.on_path("GET", "/map", {200, "OK", R"({"leader":1,"nodes":{}})"});
    member.on_path("GET", "/info", {200, "OK", "{}"});
    agent->repaint_ctx = net::RepaintContext{[] {}};
    auto s = std::make_shared<cluster::strovel::StrovelCluster>(
        NodeHeader({7, 1, 0, NodeType::Cluster}, "S", "", net::make_address(), agent));
    ::testing::internal::CaptureStdout();
    cluster::strovel::strovel_update_members(
        *s, {1, {{"1", {1, "127.0.0.1", 5432, member.port(), cluster::strovel::StrovelNodeKind::Kvb}}}});
    ::testing::internal::GetCapturedStdout();
    g->add_child(s);
    *tree.view_kind = NodeType::Cluster;
    g->header().opened = true;
    frame();

    node_panel::refresh_and_revert(*s);
    EXPECT_FALSE(s->map_request || s->info_request) << "the page header's refresh stays the common one";

    click(expander_at(2, 1));  // G, C, S
    ASSERT_TRUE(s->header().opened);
    ASSERT_TRUE(s->map_request);
    ASSERT_TRUE(s->info_request);
    ASSERT_TRUE(member.wait_for_requests(2));
    std::vector<std::string> paths;
    for (const auto& r : member.requests()) paths.push_back(r.path);
    std::ranges::sort(paths);
    EXPECT_EQ(paths, (V{"/info", "/map"}));
}

TEST_F(Rows, ClosingARowAroundTheCurrentNodeSelectsTheRowAndLeavesItsFlagClear) {
    select(i1);
    frame();
    ASSERT_FALSE(h->header().opened);
    log.clear();
    click(expander_at(1, 1));  // H, open only because I1 is below it
    EXPECT_EQ(tree.current(), h);
    EXPECT_EQ(tree.history.size(), 2u);
    EXPECT_FALSE(h->header().opened);
    EXPECT_EQ(std::count(log.begin(), log.end(), "refresh H"), 0);
    EXPECT_EQ(polled(), (V{"H"}));  // H stays closed
}

TEST_F(Rows, AClickBelowABranchThatClosesWithItKeepsTheClickedRowUnderThePointer) {
    // Enough rows below that the navigator can keep its scroll offset after
    // the branch closes: without the follow, the rows below move up under
    // the pointer and the clicked one leaves the view.
    for (int i = 0; i < 12; ++i)
        tree.root->add_child(make_group({100 + static_cast<std::uint64_t>(i), 0, 0, NodeType::Group}, "X" + std::to_string(i)));
    float step = 0.0f;
    const auto short_view = [&] {
        step = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({700, 5 * step});
        ui_window();
    };
    // I1 current: G and H are open around it (G, H, I1, I2), then G2.
    select(i1);
    gui.frames(2, short_view);
    ImGui::SetScrollY(test::GuiHarness::window("nav"), 3 * step);
    gui.frames(2, short_view);
    const ImVec2 at = label_at(4, 0);
    const auto hovered_at = [&] {
        gui.move_mouse(at);
        gui.frames(2, short_view);
        return ImGui::GetCurrentContext()->HoveredId;
    };
    const ImGuiID over_g2 = hovered_at();
    ASSERT_NE(over_g2, 0u);

    gui.frames(24, short_view);  // no double click with the hover above
    gui.click(at, short_view);
    gui.frames(2, short_view);
    ASSERT_EQ(tree.current(), g2);
    const ImGuiWindow* nav = test::GuiHarness::window("nav");
    EXPECT_NEAR(nav->Scroll.y, 0.0f, 0.5f) << "the view moved up by the three rows that closed";
    EXPECT_EQ(hovered_at(), over_g2) << "the clicked row stays under the pointer";
}

TEST_F(Rows, ADoubleClickOnAClosedLabelSelectsOpensAndResetsInitBeforeTheRefresh) {
    g->header().opened = true;
    frame();
    log.clear();
    double_click(label_at(1, 1));
    EXPECT_EQ(tree.current(), h);
    EXPECT_EQ(tree.history.size(), 1u);
    EXPECT_TRUE(h->header().opened);
    // The probe notes " init" when the flag was still set at its refresh.
    EXPECT_EQ(std::count(log.begin(), log.end(), "refresh H"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "refresh H init"), 0);

    // On a row open by its flag it clears the flag.
    double_click(label_at(1, 1));
    EXPECT_FALSE(h->header().opened);
    EXPECT_EQ(std::count(log.begin(), log.end(), "refresh H"), 1);
}

TEST_F(Rows, ServerTextInNamesIsNeitherFormatNorId) {
    // The names share their "###" tail: through ImGui's own string hash the
    // two rows would get one id. The ids are read from what is hovered.
    auto a = make_group({20, 0, 0, NodeType::Group}, "%s %n {} a\xff\xfe###x");
    auto b = make_group({21, 0, 0, NodeType::Group}, "b###x");
    tree.root->add_child(a);
    tree.root->add_child(b);
    frame();
    const auto hovered_at = [&](ImVec2 at) {
        gui.move_mouse(at);
        frame();
        return ImGui::GetCurrentContext()->HoveredId;
    };
    const ImGuiID over_a = hovered_at(label_at(3, 0));
    const ImGuiID over_b = hovered_at(label_at(4, 0));
    EXPECT_NE(over_a, 0u);
    EXPECT_NE(over_a, over_b) << "rows whose names share a ### tail have ids of their own";
    click(label_at(4, 0));
    EXPECT_EQ(tree.current(), b);
    // An edited name is shown and keyed afresh; the row stays as it was.
    b->header_mut().set_name("renamed");
    frame();
    EXPECT_EQ(b->label().substr(4), "renamed");
    EXPECT_EQ(tree.current(), b);
}

TEST_F(Rows, OnlyTheSelectedRowCarriesButtonsAndTheyDependOnItsKind) {
    g->header().opened = true;
    h->header().opened = true;
    const ImGuiID g_row = row_id(*g, top_seed());
    const ImGuiID h_row = row_id(*h, g_row);
    const ImGuiID i1_row = row_id(*i1, h_row);
    const ImGuiID e_row = row_id(*e, top_seed());
    const char* plus = info_rows::icon("plus");
    const char* del = info_rows::icon("delete");
    const char* right = info_rows::icon("right");

    struct Case {
        NodeRef node;
        ImGuiID row;
        bool add, del, toggle;
    };
    // H has instances, G holds H and C, E is empty; I1 has its delete always.
    for (const Case& c : {Case{h, h_row, true, false, true}, Case{i1, i1_row, false, true, false},
                          Case{g, g_row, true, false, true}, Case{e, e_row, true, true, true}}) {
        select(c.node);
        frame();
        // A widget that is drawn reacts to activation: a menu opens, the toggle sets the move.
        activate(in(c.row, plus));
        EXPECT_EQ(open_menus() == 1, c.add) << c.node->name();
        ImGui::ClosePopupsExceptModals();
        frame();
        activate(in(c.row, del));
        EXPECT_EQ(open_menus() == 1, c.del) << c.node->name();
        ImGui::ClosePopupsExceptModals();
        frame();
        activate(in(c.row, right));
        EXPECT_EQ(tree.move_source.has_value(), c.toggle) << c.node->name();
        tree.move_source.reset();
    }
    // Another row's buttons are not drawn.
    select(h);
    frame();
    activate(in(e_row, plus));
    EXPECT_EQ(open_menus(), 0);
}

// A label that the navigator's edge cuts shows whole while hovered; one that
// fits shows nothing more. The tooltip's width tells its text.
TEST_F(Rows, ALabelCutByTheNavigatorsEdgeShowsWholeOnHover) {
    g->header_mut().info.stored_mut().name = "Production warehouse cluster group";
    const std::string whole = g->label();
    const auto narrow = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({150, 300});
        ui_window();
    };
    const auto tooltip_width = [] {
        const ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
        return tip && tip->Active ? tip->DC.CursorMaxPos.x - tip->DC.CursorStartPos.x : -1.0f;
    };
    for (const int line : {0, 1}) {
        SCOPED_TRACE(line);
        gui.frames(2, narrow);
        gui.move_mouse(label_at(line, 0));
        gui.frames(2, narrow);
        if (line == 0)
            EXPECT_NEAR(tooltip_width(), ImGui::CalcTextSize(whole.c_str()).x, 1.0f);
        else
            EXPECT_EQ(tooltip_width(), -1.0f) << "\"G2\" fits";
    }
}

// A group named with 20 MB: a settled frame of the navigator, the pointer
// away or on the row (its tooltip then open), builds the row's label and id
// from what a line shows of the name, so no block of the name's size is
// allocated in it.
TEST_F(Rows, ASettledFrameCopiesNoneOfAHugeName) {
    if (!test::counts_allocations()) GTEST_SKIP() << "the sanitizer's allocator is not counted";
    const std::size_t size = 20u << 20;
    g->header_mut().info.stored_mut().name.assign(size, 'g');
    for (const bool on_row : {false, true}) {
        SCOPED_TRACE(on_row ? "pointer on the row" : "pointer away");
        gui.move_mouse(on_row ? label_at(0, 0) : ImVec2(-FLT_MAX, -FLT_MAX));
        gui.frames(3, drawer());
        const std::size_t before = test::big_bytes_allocated();
        frame();
        const std::size_t allocated = test::big_bytes_allocated() - before;
        EXPECT_LT(allocated, size / 4) << (allocated >> 20) << " MiB in one frame";
    }
}

}  // namespace
}  // namespace velk::tree::navigator
