/*
 * Checks how a Group files its children by kind and shows a selection of them. The selection
 * follows a ViewCell, a shared NodeType value: writing to it changes what children() returns for
 * the groups that hold the same cell, without touching the groups themselves. Subgroups show in
 * both the Host and the Cluster view, ahead of the hosts or clusters. The walks contains and
 * collapse_except go through the shown children, so their result depends on the view too.
 */
#include "tree/group/group.h"

#include "tree/cluster/unknown.h"
#include "tree/tree.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::tree::group {
namespace {

class Plain : public Node {
public:
    explicit Plain(NodeHeader h) : Node(std::move(h)) {}
};

// Groups built with view switch together. A group given a fresh cell from make_cell is cut off
// from that switch.
struct Groups : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    ViewCell view = agent::make_cell<NodeType>(NodeType::Host);

    NodeHeader header(std::uint64_t oid, NodeType ty, std::string name = "n") {
        return NodeHeader({oid, 0, 0, ty}, std::move(name), "", net::make_address(), agent);
    }
    std::shared_ptr<Group> group(std::uint64_t oid, ViewCell cell) {
        return std::make_shared<Group>(header(oid, NodeType::Group), std::move(cell));
    }
    NodeRef node(std::uint64_t oid, NodeType ty, std::string name = "n") {
        return std::make_shared<Plain>(header(oid, ty, std::move(name)));
    }
};

TEST_F(Groups, ChildrenAreFiledByKindAndShownByTheViewCell) {
    auto g = group(1, view);
    auto sub = group(2, view);
    auto host = node(3, NodeType::Host);
    auto cluster = node(4, NodeType::Cluster);
    g->add_child(sub);
    g->add_child(host);
    g->add_child(cluster);
    // A group has no place for these kinds: the four nodes are dropped and turn up in neither view
    // below.
    for (NodeType ty : {NodeType::Instance, NodeType::Database, NodeType::Root, NodeType::Unknown})
        g->add_child(node(9, ty));

    EXPECT_EQ(g->children(), (NodeList{sub, host}));
    *view = NodeType::Cluster;
    EXPECT_EQ(g->children(), (NodeList{sub, cluster}));
    EXPECT_TRUE(g->header().children.empty()) << "a group's own header list stays empty";

    // Subgroups are common to both views, so one removed in the Cluster view is also gone after
    // switching back to Host.
    g->remove_child(sub->id());
    EXPECT_EQ(g->children(), (NodeList{cluster}));
    *view = NodeType::Host;
    EXPECT_EQ(g->children(), (NodeList{host}));
}

TEST_F(Groups, AddingNeverSorts) {
    auto g = group(1, view);
    auto b = node(2, NodeType::Host, "b"), a = node(3, NodeType::Host, "a");
    g->add_child(b);
    g->add_child(a);
    EXPECT_EQ(g->children(), (NodeList{b, a}));
}

TEST_F(Groups, OnlyTheSharedCellFollowsTheSwitch) {
    auto loaded = group(1, view);
    // A cell that holds Root or Group shows hosts, just as Host does. Writing to view cannot reach
    // these two cells, so their clusters stay hidden.
    auto own_root = group(0, agent::make_cell<NodeType>(NodeType::Root));
    auto from_action = group(2, agent::make_cell<NodeType>(NodeType::Group));
    for (auto& g : {loaded, own_root, from_action}) {
        g->add_child(node(10, NodeType::Host));
        g->add_child(node(11, NodeType::Cluster));
    }
    *view = NodeType::Cluster;
    EXPECT_EQ(loaded->children()[0]->id().ty, NodeType::Cluster);
    EXPECT_EQ(own_root->children()[0]->id().ty, NodeType::Host);
    EXPECT_EQ(from_action->children()[0]->id().ty, NodeType::Host);
    EXPECT_EQ(own_root->children().size(), 1u) << "a cluster under the root shows in neither view";
}

TEST_F(Groups, RemovalMatchesAllFourFieldsAndWarnsWithTheCount) {
    testing::LogCapture log("velk::tree::group=warn");
    auto g = group(1, view);
    for (std::uint64_t oid : {3, 4, 5}) g->add_child(node(oid, NodeType::Host));
    // The oid matches but the kind does not, so nothing is removed. The warning is still logged
    // with the count after the call: 3 here, then 2 for the real removal.
    g->remove_child({4, 0, 0, NodeType::Cluster});  // same oid, other kind
    g->remove_child({4, 0, 0, NodeType::Host});
    EXPECT_EQ(g->children().size(), 2u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"velk::tree::group CHILDREN LEFT 3",
                                                  "velk::tree::group CHILDREN LEFT 2"}));
}

TEST_F(Groups, WalksSeeOnlyTheCurrentView) {
    auto g = group(1, view);
    auto cluster = node(4, NodeType::Cluster);
    cluster->header().opened = true;
    g->add_child(cluster);
    EXPECT_FALSE(g->contains(cluster->id()));
    g->collapse_except({});
    EXPECT_TRUE(cluster->header().opened) << "the hidden list is not walked";
    *view = NodeType::Cluster;
    // The cluster was there all along; the same lookup finds it as soon as the view shows
    // clusters.
    EXPECT_TRUE(g->contains(cluster->id()));
}

}  // namespace
}  // namespace velk::tree::group
