/*
 * These tests check the navigator's decisions without drawing a frame: which kinds a row accepts
 * in a move, which child kinds it lists, how its key is built, when a delete is offered and when a
 * pending move may be used. The first three tests pass kinds, ids and names straight to the
 * functions. The delete tests share one view cell with their groups, so writing the cell changes
 * what a group's children() returns. The move test needs a real Tree, because selecting a node
 * ends a pending move while stepping through the history leaves it stored.
 */
#include "tree/navigator/rules.h"

#include "tree/group/group.h"
#include "tree/tree.h"

#include <gtest/gtest.h>

namespace velk::tree::navigator {
namespace {

TEST(NavigatorRules, MoveTargetsByKind) {
    struct Case {
        NodeType row;
        NodeType current;
        bool accepted;
    };
    // The order in a pair matters: the first kind is the row that would receive, the second the
    // current node that would move. A Group row takes a Host but not an Instance, and a Cluster
    // row takes a Host but neither a Group nor another Cluster.
    const Case cases[] = {
        {NodeType::Root, NodeType::Group, true},      {NodeType::Root, NodeType::Host, true},
        {NodeType::Root, NodeType::Cluster, true},    {NodeType::Group, NodeType::Host, true},
        {NodeType::Group, NodeType::Instance, false}, {NodeType::Cluster, NodeType::Host, true},
        {NodeType::Cluster, NodeType::Group, false},  {NodeType::Cluster, NodeType::Cluster, false},
        {NodeType::Host, NodeType::Host, false},      {NodeType::Instance, NodeType::Host, false},
        {NodeType::Database, NodeType::Group, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accepts_move(c.row, c.current), c.accepted)
            << variant_name(c.row) << " takes " << variant_name(c.current);
}

TEST(NavigatorRules, ChildKindsAndTheirCaptionKeys) {
    using V = std::vector<NodeType>;
    // The returned sequence is copied into a vector so that == compares its elements in order; a
    // change in the order of the kinds fails here as well as a missing kind.
    auto kinds = [](NodeType k) { const auto s = child_kinds(k); return V(s.begin(), s.end()); };
    EXPECT_EQ(kinds(NodeType::Root), (V{NodeType::Group, NodeType::Host, NodeType::Cluster}));
    EXPECT_EQ(kinds(NodeType::Group), (V{NodeType::Group, NodeType::Host, NodeType::Cluster}));
    EXPECT_EQ(kinds(NodeType::Host), V{NodeType::Instance});
    EXPECT_EQ(kinds(NodeType::Cluster), V{NodeType::Instance});
    for (NodeType none : {NodeType::Instance, NodeType::Database, NodeType::Unknown, NodeType::Column})
        EXPECT_TRUE(kinds(none).empty()) << variant_name(none);
    // A kind without a caption of its own falls back to the key "unknown", as Table does.
    EXPECT_EQ(kind_text_key(NodeType::Instance), "instance");
    EXPECT_EQ(kind_text_key(NodeType::Table), "unknown");
}

TEST(NavigatorRules, RowKeyIsTheDebugFormOfTheIdFollowedByTheName) {
    EXPECT_EQ(row_key({5, 1, 0, NodeType::Host}, "db1"), "NodeId { oid: 5, parent_oid: 1, instance_oid: 0, ty: Host }db1");
    // The largest 64-bit oid must print unsigned. The name is appended as it stands, so "{}", "%s"
    // and "###" in it survive, and the kind is printed by its variant name, here DataType for the
    // enumerator Datatype.
    EXPECT_EQ(row_key({18446744073709551615u, 0, 7, NodeType::Datatype}, "{}%s###x"),
              "NodeId { oid: 18446744073709551615, parent_oid: 0, instance_oid: 7, ty: DataType }{}%s###x");
    // A long name's key holds its start and its length, nothing more.
    const NodeId id{5, 1, 0, NodeType::Group};
    // The limit is inclusive: a name of exactly kRowKeyNameBytes bytes still gives the same key as
    // the uncut form.
    const std::string near(kRowKeyNameBytes, 'n');
    EXPECT_EQ(row_key_of(id, near), row_key(id, near));
    const std::string long_name(20u << 20, 'n');
    // Compared as facts: a failed comparison of a key of megabytes would
    // print all of it.
    const std::string key = row_key_of(id, long_name);
    // With 20 << 20 bytes the key ends in "...20971520".
    EXPECT_TRUE(key == row_key(id, near) + "..." + std::to_string(long_name.size())) << key.size() << " bytes";
    // One more byte leaves the kept start unchanged, so only the length, now 20971521, tells the
    // two keys apart.
    EXPECT_FALSE(key == row_key_of(id, long_name + "n")) << "an edit that lengthens it";
    EXPECT_EQ(variant_name(NodeType::MaterializedView), "MaterializedView");
    EXPECT_EQ(variant_name(NodeType::ForeignKey), "ForeignKey");
}

// Every group made here holds the same view cell, so one write to it switches all of them.
struct DeleteRule : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    group::ViewCell view = agent::make_cell<NodeType>(NodeType::Host);

    // A plain Node carries its kind only in its id, so a single helper serves for every kind
    // except groups.
    NodeRef node(NodeId id) { return std::make_shared<Node>(NodeHeader(id, "n", "", net::make_address(), agent)); }
    std::shared_ptr<group::Group> group() {
        return std::make_shared<group::Group>(NodeHeader({1, 0, 0, NodeType::Group}, "g", "", net::make_address(), agent),
                                              view);
    }
};

TEST_F(DeleteRule, AGroupIsOfferedOnlyWhenBothListsAreEmpty) {
    auto g = group();
    EXPECT_TRUE(offers_delete(*g));
    // With the cell at Host, the cluster goes into the list that is not shown; a rule that asked
    // children() alone would offer the delete and lose it.
    g->add_child(node({6, 1, 0, NodeType::Cluster}));
    // The host view shows an empty list, yet the group is not empty.
    ASSERT_TRUE(g->children().empty());
    EXPECT_FALSE(offers_delete(*g));
    *view = NodeType::Cluster;
    EXPECT_FALSE(offers_delete(*g));

    // The mirror case: a host hidden by the cluster view must block the delete too.
    auto with_host = group();
    with_host->add_child(node({5, 1, 0, NodeType::Host}));
    *view = NodeType::Cluster;
    EXPECT_FALSE(offers_delete(*with_host));
}

TEST_F(DeleteRule, HostsAndClustersWhenChildlessInstancesAlwaysOthersNever) {
    const NodeRef host = node({5, 1, 0, NodeType::Host});
    const NodeRef instance = node({9, 5, 9, NodeType::Instance});
    EXPECT_TRUE(offers_delete(*host));
    host->header_mut().children.push_back(instance);
    EXPECT_FALSE(offers_delete(*host));
    // An instance is offered even with a database below it, unlike a host, which one child is
    // enough to block.
    instance->header_mut().children.push_back(node({11, 9, 9, NodeType::Database}));
    EXPECT_TRUE(offers_delete(*instance));
    EXPECT_TRUE(offers_delete(*node({6, 1, 0, NodeType::Cluster})));
    // These nodes have no children, so the refusal can come only from their kind.
    for (NodeType none : {NodeType::Database, NodeType::Root, NodeType::Schema, NodeType::Role, NodeType::Table})
        EXPECT_FALSE(offers_delete(*node({3, 1, 1, none}))) << variant_name(none);
}

TEST(NavigatorMove, ToggleKeepsTheParentAndTheMovedNodeAndAnyNodeChangeWithholdsTheMove) {
    auto agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    const auto host = std::make_shared<Node>(NodeHeader({5, 1, 0, NodeType::Host}, "h", "", net::make_address(), agent));
    const auto other = std::make_shared<Node>(NodeHeader({7, 1, 0, NodeType::Host}, "o", "", net::make_address(), agent));
    // Selecting two nodes in turn gives the history an entry to go back to.
    tree.select_node(other);
    tree.select_node(host);
    const NodeId parent{1, 0, 0, NodeType::Group};

    toggle_move(tree, parent, host->id());
    EXPECT_EQ(tree.move_source, parent);
    // The stored parent is handed out only for the node that was picked with it.
    EXPECT_EQ(move_parent_for(tree, host.get()), parent);

    // History back leaves move_source as it was, but the current node is not
    // the one picked: no target may use the stored parent for it.
    tree.go_back();
    EXPECT_EQ(tree.move_source, parent);
    EXPECT_EQ(move_parent_for(tree, tree.current().get()), std::nullopt);
    tree.go_forward();
    EXPECT_EQ(move_parent_for(tree, tree.current().get()), parent);
    EXPECT_EQ(move_parent_for(tree, nullptr), std::nullopt);

    // A second toggle ends the pending move even though it names another parent; it does not
    // replace the stored one.
    toggle_move(tree, {9, 9, 9, NodeType::Group}, host->id());
    EXPECT_EQ(tree.move_source, std::nullopt);
    EXPECT_EQ(move_parent_for(tree, host.get()), std::nullopt);

    toggle_move(tree, parent, host->id());
    tree.select_node(other);
    EXPECT_EQ(tree.move_source, std::nullopt);
    EXPECT_EQ(tree.move_node, std::nullopt);
}

}  // namespace
}  // namespace velk::tree::navigator
