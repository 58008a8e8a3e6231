// Move, add-child and delete from the rows, sent to the test agent.
#include "nav_fixture.h"

#include <gtest/gtest.h>

namespace velk::tree::navigator {
namespace {

using testing::NavFixture;
using testing::params_of;

struct RowActions : ::testing::Test, NavFixture {
    ImGuiID g_row = row_id(*g, top_seed());
    ImGuiID h_row = row_id(*h, g_row);
    ImGuiID g2_row = row_id(*g2, top_seed());
    ImGuiID e_row = row_id(*e, top_seed());
    ImGuiID c_row = 0;

    // Activates the button labelled `label` in the menu that is open now.
    void in_menu(std::string_view label) {
        ImGuiWindow* menu = open_menu();
        ASSERT_NE(menu, nullptr);
        activate(in(menu->ID, label));
        // Activation is no click, so the menu stays open: close it as a click would.
        ImGui::ClosePopupsExceptModals();
        frame();
    }
    std::string entry(NodeType kind, std::string_view caption) {
        return std::string(node_type_glyph(kind)) + " " + std::string(caption);
    }
};

TEST_F(RowActions, TheToggleStoresTheParentOfTheSelectedRowAndTheTargetsFollowTheKinds) {
    g->header().opened = true;
    select(h);
    frame();
    activate(in(h_row, info_rows::icon("right")));
    EXPECT_EQ(tree.move_source, kG);
    EXPECT_EQ(tree.move_node, kH);

    // With H current: G2 and E (groups, not H's parent) offer themselves, G does not.
    const char* right = info_rows::icon("right");
    EXPECT_TRUE(open_menus() == 0);
    *tree.view_kind = NodeType::Cluster;  // C shows under G in the cluster view
    c_row = row_id(*c, g_row);
    frame();
    // C takes a host: its move button sends the move.
    activate(in(c_row, right));
    ASSERT_EQ(agent->pending_actions.size(), 1u);
    EXPECT_EQ(tree.move_source, std::nullopt);
    const auto sent_move = sent(1);
    ASSERT_EQ(sent_move.size(), 1u);
    EXPECT_EQ(sent_move[0].preset, "node-tree-move");
    EXPECT_EQ(params_of(sent_move[0]),
              R"("params":{"current":"{\"oid\":5,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"host\"}",)"
              R"("old_parent":"{\"oid\":1,\"parent_oid\":0,\"instance_oid\":0,\"ty\":\"group\"}",)"
              R"("new_parent":"{\"oid\":6,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"cluster\"}"}})");
    // The tree itself is unchanged until the reply is applied.
    EXPECT_EQ(g->hosts.size(), 1u);
}

TEST_F(RowActions, MoveButtonsStandOnlyOnRowsThatTakeTheCurrentNode) {
    g->header().opened = true;
    const char* right = info_rows::icon("right");
    auto offered = [&](ImGuiID row) {
        const std::size_t before = agent->pending_actions.size();
        const auto source = tree.move_source;
        const auto moving = tree.move_node;
        activate(in(row, right));
        const bool sent_one = agent->pending_actions.size() == before + 1;
        tree.move_source = source;  // keep the move pending for the next probe
        tree.move_node = moving;
        return sent_one;
    };
    // A host under G is moving: groups but G, never the host's own row.
    select(h);
    frame();
    activate(in(h_row, right));
    ASSERT_EQ(tree.move_source, kG);
    EXPECT_FALSE(offered(g_row));
    EXPECT_TRUE(offered(g2_row));
    EXPECT_TRUE(offered(e_row));
    EXPECT_FALSE(offered(h_row));

    // A top-level group is moving: other groups take it, its parent is the root.
    select(g2);
    frame();
    activate(in(g2_row, right));
    ASSERT_EQ(tree.move_source, kRootId);
    EXPECT_TRUE(offered(g_row));
    EXPECT_TRUE(offered(e_row));
    EXPECT_FALSE(offered(g2_row));

    // The history cursor leaves the picked node: nothing is offered anywhere,
    // also not once the cursor sits on another group.
    tree.select_node(e);
    activate(in(e_row, right));  // E moves now
    tree.select_node(g2);
    tree.move_source = kRootId;  // as a history change would leave it
    tree.move_node = kE;
    frame();
    EXPECT_FALSE(offered(g_row));
    EXPECT_EQ(move_parent_for(tree, tree.current().get()), std::nullopt);
    tree.go_back();  // E again: the move is valid once more
    frame();
    EXPECT_TRUE(offered(g_row));
}

TEST_F(RowActions, TwoTogglesInARowEndTheMoveAndTheMenuToggleActsOnTheSameMove) {
    select(g2);
    frame();
    const ImGuiID toggle = in(g2_row, info_rows::icon("right"));
    activate(toggle);
    EXPECT_EQ(tree.move_source, kRootId);
    activate(toggle);
    EXPECT_EQ(tree.move_source, std::nullopt);

    // The label's context menu holds the same buttons; its toggle clears the
    // move that the line's toggle set.
    activate(toggle);
    right_click(label_at(1, 0));
    ImGuiWindow* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    activate(in(menu->ID, info_rows::icon("right")));
    EXPECT_EQ(tree.move_source, std::nullopt);

    // A row that is not selected has nothing to offer: no menu opens.
    right_click(label_at(2, 0));
    EXPECT_EQ(open_menus(), 0);
}

// A secondary click opens a menu only where there is something in it, and
// Escape closes the menu on top: the row's menu, or the add menu opened
// from it first and then the row's menu.
TEST_F(RowActions, TheContextMenuOpensOnlyWithButtonsInItAndEscapeClosesTheTopMenu) {
    const NodeRef d = probe({11, 9, 9, NodeType::Database}, "D");
    i1->header_mut().children = {d};
    g->header().opened = true;
    h->header().opened = true;
    i1->header().opened = true;
    const auto escape = [&] {
        gui.key(ImGuiKey_Escape, drawer());
        frame();
    };
    frame();
    // Lines: G, H, I1, D (each a level deeper).
    struct Case {
        const char* what;
        NodeRef selected;
        ImVec2 at;
    };
    for (const Case& c : {Case{"a database row, selected", d, label_at(3, 3)},
                          Case{"a host row, not selected", d, label_at(1, 1)},
                          Case{"an instance row, not selected", h, label_at(2, 2)}}) {
        select(c.selected);
        frame();
        right_click(c.at);
        EXPECT_EQ(open_menus(), 0) << c.what;
    }

    select(h);
    frame();
    right_click(label_at(1, 1));
    ASSERT_EQ(open_menus(), 1) << "the selected host's menu";
    escape();
    EXPECT_EQ(open_menus(), 0);

    right_click(label_at(1, 1));
    ImGuiWindow* menu = open_menu();
    ASSERT_NE(menu, nullptr);
    activate(in(menu->ID, info_rows::icon("plus")));
    ASSERT_EQ(open_menus(), 2) << "the add menu over the row's menu";
    escape();
    EXPECT_EQ(open_menus(), 1) << "only the add menu closes";
    escape();
    EXPECT_EQ(open_menus(), 0);

    // The line's own menus close so too.
    select(i1);
    frame();
    activate(in(row_id(*i1, h_row), info_rows::icon("delete")));
    ASSERT_EQ(open_menus(), 1) << "the delete confirmation";
    escape();
    EXPECT_EQ(open_menus(), 0);
    EXPECT_TRUE(agent->pending_actions.empty());
}

TEST_F(RowActions, AddChildSendsOneRequestPerEntryClickWithTheKindAndThisParent) {
    select(h);
    g->header().opened = true;
    frame();
    activate(in(h_row, info_rows::icon("plus")));
    in_menu(entry(NodeType::Instance, "Instance"));
    activate(in(h_row, info_rows::icon("plus")));
    in_menu(entry(NodeType::Instance, "Instance"));
    ASSERT_EQ(agent->pending_actions.size(), 2u);
    const auto all = sent(2);
    ASSERT_EQ(all.size(), 2u);
    for (const auto& r : all) {
        EXPECT_EQ(r.preset, "node-tree-new");
        EXPECT_EQ(params_of(r),
                  R"("params":{"ty":"instance","parent":"{\"oid\":5,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"host\"}"}})");
    }
    EXPECT_EQ(h->children().size(), 2u);

    // A group offers the three kinds; in Russian the captions follow the language.
    lang = &info_rows::russian();
    select(e);
    frame();
    activate(in(e_row, info_rows::icon("plus")));
    in_menu(entry(NodeType::Cluster, "Кластер"));
    const auto three = sent(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(params_of(three[2]),
              R"("params":{"ty":"cluster","parent":"{\"oid\":3,\"parent_oid\":0,\"instance_oid\":0,\"ty\":\"group\"}"}})");
}

TEST_F(RowActions, DeleteSendsTheParentOfTheRowAndNoSendsNothing) {
    h->header().opened = true;
    g->header().opened = true;
    select(i1);
    frame();
    const ImGuiID i1_row = row_id(*i1, h_row);
    const char* del = info_rows::icon("delete");
    activate(in(i1_row, del));
    in_menu("No");
    activate(in(i1_row, del));
    in_menu("Delete");
    ASSERT_EQ(agent->pending_actions.size(), 1u);
    const auto one = sent(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].preset, "node-tree-del");
    EXPECT_EQ(params_of(one[0]),
              R"("params":{"current":"{\"oid\":9,\"parent_oid\":5,\"instance_oid\":9,\"ty\":\"instance\"}",)"
              R"("parent":"{\"oid\":5,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"host\"}"}})");
    EXPECT_EQ(tree.current(), i1);  // still shown and selected until the reply is applied

    // The same instance under its cluster sends the cluster as the parent.
    *tree.view_kind = NodeType::Cluster;
    c->header().opened = true;
    frame();
    const ImGuiID i1_under_c = row_id(*i1, row_id(*c, g_row));
    activate(in(i1_under_c, del));
    in_menu("Delete");
    const auto two = sent(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(params_of(two[1]).find(R"("parent":"{\"oid\":6,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"cluster\"}")"),
              std::string::npos);

    // A top-level group: the root is the parent. In Russian.
    lang = &info_rows::russian();
    *tree.view_kind = NodeType::Host;
    select(e);
    frame();
    activate(in(e_row, del));
    in_menu(info_rows::tr_or_missing(*lang, "delete"));
    const auto three = sent(3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NE(params_of(three[2]).find(R"("parent":"{\"oid\":0,\"parent_oid\":0,\"instance_oid\":0,\"ty\":\"root\"}")"),
              std::string::npos);
    EXPECT_STREQ(info_rows::tr_or_missing(*lang, "sure?"), "Вы  уверены?");
}

TEST_F(RowActions, TheMenuButtonTogglesAndAClickInTheMenuClosesIt) {
    select(e);
    frame();
    // The plus button stands right after E's label on the line.
    const std::string label = e->label();
    const ImVec2 at = label_at(2, 0);
    const ImVec2 plus{at.x - 8 + ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().ItemSpacing.x + 8, at.y};
    click(plus);
    ASSERT_EQ(open_menus(), 1);
    click(plus);
    EXPECT_EQ(open_menus(), 0);
    click(plus);
    ASSERT_EQ(open_menus(), 1);
    // A click on the heading closes the menu and sends nothing.
    ImGuiWindow* menu = open_menu();
    click({menu->DC.CursorStartPos.x + 4, menu->DC.CursorStartPos.y + 4});
    EXPECT_EQ(open_menus(), 0);
    EXPECT_TRUE(agent->pending_actions.empty());
}

}  // namespace
}  // namespace velk::tree::navigator
