#include "tree/tree_panel.h"

#include "tree/navigator/rules.h"

#include "support/reply_wait.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/tree_test_support.h"
#include "ui/panels.h"
#include "ui/scope.h"

#include "ui/frame_request.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::tree {
namespace {

// Stands in for every kind the panel meets; records what the panel asks of it.
class Probe : public Node {
public:
    explicit Probe(NodeHeader h) : Node(std::move(h)) {}
    RowFlags show_row(const NodeId& parent, Tree&, const NodeWeak&, bool not_current,
                      const info_rows::Language&) const override {
        rows.push_back({parent, not_current});
        return answer;
    }
    void show_panel(Tree&, const info_rows::Language&) override { ++panels; }
    void refresh() override { ++refreshes; }
    mutable std::vector<std::pair<NodeId, bool>> rows;
    RowFlags answer = kRowClicked | kRowExpanded;  // what drawing the row reports
    int panels = 0;
    int refreshes = 0;
};

struct TreePanel : ::testing::Test {
    test::GuiHarness gui;
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    const info_rows::Language& lang = info_rows::english();
    GroupRef g1;
    std::shared_ptr<Probe> h1, i1, c1, g2;

    TreePanel() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        g1 = std::make_shared<group::Group>(header({1, 0, 0, NodeType::Group}), tree.view_kind);
        h1 = probe({2, 1, 0, NodeType::Host});
        i1 = probe({3, 2, 3, NodeType::Instance});
        c1 = probe({4, 1, 0, NodeType::Cluster});
        g2 = probe({5, 0, 0, NodeType::Group});
        tree.root->add_child(g1);
        tree.root->add_child(g2);
        g1->add_child(h1);
        g1->add_child(c1);
        h1->add_child(i1);
        for (const NodeRef& n : std::vector<NodeRef>{g1, h1, i1, c1, g2}) n->header_mut().opened = true;
    }
    NodeHeader header(NodeId id) { return NodeHeader(id, "n", "", net::make_address(), agent); }
    std::shared_ptr<Probe> probe(NodeId id) { return std::make_shared<Probe>(header(id)); }

    void draw() {
        // The navigator's default size: a window left to fit its first
        // frame would be a sliver, with no room for the rows.
        ImGui::SetNextWindowSize({200, 400});
        ui::Window window("##left");
        show_tree_panel(tree, lang);
    }
    void frame() {
        gui.frame([&] { draw(); });
    }
    void press(ImGuiID id) {
        frame();
        gui.activate(id, [&] { draw(); });
    }
    static ImGuiID in_left(std::string_view key) { return test::GuiHarness::id_in("##left", {key}); }
    // An item of the root row, inside the scroll area and the row's own ID scope.
    ImGuiID in_root_row(std::string_view key) const {
        ImGuiWindow* scroll = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).starts_with("##left/##tree_scroll")) scroll = w;
        EXPECT_NE(scroll, nullptr);
        if (!scroll) return 0;
        const std::string text = fmt::format("{}{}{}", tree.root->oid(), tree.root->name(),
                                             node_type_glyph(tree.root->id().ty));
        const int row = static_cast<int>(ImHashStr(text.data(), text.size(), scroll->ID));
        return ImHashStr(key.data(), key.size(), ImHashData(&row, sizeof(row), scroll->ID));
    }
};

TEST_F(TreePanel, SwitchFollowsASelectedHostOrClusterAndLeavingItSelectsTheRoot) {
    tree.select_node(h1);
    *tree.view_kind = NodeType::Cluster;
    frame();
    EXPECT_EQ(*tree.view_kind, NodeType::Host) << "the view follows the selected host";
    press(in_left("###view_clusters"));
    EXPECT_EQ(*tree.view_kind, NodeType::Cluster);
    EXPECT_EQ(tree.current(), tree.root);
    frame();
    EXPECT_EQ(*tree.view_kind, NodeType::Cluster) << "and stays";

    tree.select_node(i1);
    press(in_left("###view_hosts"));
    EXPECT_EQ(*tree.view_kind, NodeType::Host);
    EXPECT_EQ(tree.current(), i1) << "only the view changes";
}

// The navigator is as narrow as its minimum or its default width: the top
// row wraps rather than cut the last button, in both languages, and the
// buttons still act.
TEST_F(TreePanel, TopRowFitsTheNarrowPanelAndItsButtonsStillWork) {
    struct Case {
        float width;
        const info_rows::Language* language;
    };
    for (const Case c : {Case{96.0f, &info_rows::english()}, Case{96.0f, &info_rows::russian()},
                         Case{200.0f, &info_rows::english()}, Case{200.0f, &info_rows::russian()}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " px, " << c.language->code);
        h1->answer = c1->answer = 0;
        tree.select_node(i1);
        for (const NodeRef& n : std::vector<NodeRef>{g1, h1, i1, c1, g2}) n->header_mut().opened = true;
        const auto narrow = [&] {
            ui::PanelWindow panel("##left", {0, 0}, {c.width, 400});
            show_tree_panel(tree, *c.language);
        };
        gui.frames(3, narrow);
        ImGuiWindow* left = test::GuiHarness::window("##left");
        ASSERT_NE(left, nullptr);
        const float inner = left->Size.x - 2.0f * left->WindowPadding.x;
        EXPECT_LE(left->ContentSize.x, inner + 0.5f) << "nothing of the row hangs past the edge";
        gui.activate(in_left("###collapse_all"), narrow);
        EXPECT_FALSE(i1->header().opened) << "the collapse button is there and acts";
    }
}

TEST_F(TreePanel, CollapseKeepsOnlyTheWayToTheSelection) {
    // Rows below the real group row report nothing, so that only the
    // switch's own walks refresh nodes here.
    h1->answer = c1->answer = 0;
    tree.select_node(i1);
    press(in_left("###collapse_all"));
    EXPECT_TRUE(tree.root->header().opened);
    EXPECT_TRUE(g1->header().opened);
    EXPECT_TRUE(h1->header().opened);
    EXPECT_FALSE(i1->header().opened) << "the selected node itself is closed";
    EXPECT_TRUE(c1->header().opened) << "outside the hosts view: not walked";
    EXPECT_FALSE(g2->header().opened);

    press(in_left("###expand_all"));
    EXPECT_TRUE(i1->header().opened);
    EXPECT_EQ(i1->refreshes, 1) << "only the closed node reloads";
    EXPECT_EQ(h1->refreshes, 0);
}

// Rows that open or close change what the scroll bars span, which the
// toolkit takes in the next frame: the panel asks the loop for it, and a
// settled panel asks for nothing.
TEST_F(TreePanel, RowsThatCloseAskForTheFrameThatShowsTheirBars) {
    ui::FrameRequest request;
    ui::install_frame_request(&request);
    const auto asked = [&] {
        request.wanted = false;
        frame();
        return request.wanted;
    };
    tree.root->header().opened = true;
    asked();
    EXPECT_FALSE(asked()) << "settled";
    tree.root->header().opened = false;
    EXPECT_TRUE(asked()) << "a branch closed";
    EXPECT_FALSE(asked());
    ui::install_frame_request(nullptr);
}

TEST_F(TreePanel, RootChildrenAreDrawnUnderTheRootWithTheNotCurrentFlag) {
    frame();
    ASSERT_EQ(g2->rows.size(), 1u);
    EXPECT_EQ(g2->rows[0], (std::pair<NodeId, bool>{kRootId, false})) << "nothing selected";
    tree.select_node(g2);
    g2->set_init();
    frame();
    EXPECT_EQ(g2->rows.back().second, false);
    EXPECT_TRUE(g2->is_init()) << "the root's loop hands out no reset_init";
    EXPECT_EQ(g2->refreshes, 0) << "nor a refresh";
    tree.select_node(h1);
    frame();
    EXPECT_EQ(g2->rows.back().second, true);

    tree.root->header_mut().opened = false;
    const std::size_t drawn = g2->rows.size();
    frame();
    EXPECT_EQ(g2->rows.size(), drawn) << "a closed root draws no children";
}

TEST_F(TreePanel, ArrowOfAClosedRootAsksForTheTreeOnce) {
    tree.root->header_mut().opened = false;
    frame();
    press(in_root_row("##root_row"));
    EXPECT_FALSE(tree.root->header().opened) << "the arrow does not open the root";
    ASSERT_TRUE(server.wait_for_requests(1));
    // Every request sent has been answered once no transfer is left.
    ASSERT_TRUE(test::wait_for_transfers_done());
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].preset, "node-tree");
}

TEST_F(TreePanel, RootOffersItselfAsMoveTarget) {
    tree.select_node(h1);
    navigator::toggle_move(tree, NodeId{1, 0, 0, NodeType::Group}, h1->id());
    frame();
    press(in_root_row("###root_move_target"));
    EXPECT_FALSE(tree.move_source);
    ASSERT_EQ(agent->pending_actions.size(), 1u);
    EXPECT_EQ(agent->pending_actions[0].name, "node-tree-move");
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_NE(server.requests()[0].body.find(
                  R"("new_parent":"{\"oid\":0,\"parent_oid\":0,\"instance_oid\":0,\"ty\":\"root\"}")"),
              std::string::npos);

    // Not offered when the moved node already sits under the root.
    navigator::toggle_move(tree, kRootId, h1->id());
    press(in_root_row("###root_move_target"));
    EXPECT_EQ(agent->pending_actions.size(), 1u);
    EXPECT_TRUE(tree.move_source);

    // Nor once the history cursor has moved on to another node than the one
    // picked, even to a cluster of the same group, which the root would take.
    // Selecting a node ends the move; stepping through the history keeps it.
    navigator::end_move(tree);
    tree.select_node(c1);
    tree.go_back();
    navigator::toggle_move(tree, NodeId{1, 0, 0, NodeType::Group}, h1->id());
    tree.go_forward();
    ASSERT_EQ(tree.current(), c1);
    press(in_root_row("###root_move_target"));
    EXPECT_EQ(agent->pending_actions.size(), 1u);
    EXPECT_TRUE(tree.move_source);

    // Back on the picked node, the target is there again.
    tree.go_back();
    press(in_root_row("###root_move_target"));
    ASSERT_EQ(agent->pending_actions.size(), 2u);
    EXPECT_FALSE(tree.move_source);
}

TEST_F(TreePanel, CentralPanelShowsTheLiveSelectionOnly) {
    auto gone = probe({9, 0, 0, NodeType::Group});
    tree.select_node(g2);
    tree.select_node(gone);
    const auto central = [&] {
        ui::Window window("##central");
        show_central_panel(tree, lang);
    };
    gui.frame(central);
    EXPECT_EQ(gone->panels, 1);
    std::weak_ptr<Probe> watch = gone;
    gone.reset();
    EXPECT_TRUE(watch.expired());
    gui.frame(central);  // nothing to draw, and nothing breaks
    tree.go_back();
    gui.frame(central);
    EXPECT_EQ(g2->panels, 1);
}

}  // namespace
}  // namespace velk::tree
