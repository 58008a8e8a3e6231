/*
 * Runs the edits that replies make to the node tree: apply_tree_action reads an action out of a
 * reply body and carries it out, the same edits are also called directly, and poll_tree_actions
 * feeds in replies queued on the Agent. Each edit has to keep the child lists, node_index,
 * group_index, the Agent's registries and the selection in step. A node's identity includes its
 * parent's oid, so moving a node also changes its key in the indexes. An Outcome holds an error
 * text, or nullopt when there is no error to report.
 */
#include "tree/actions/actions.h"

#include "tree/host/host.h"
#include "tree/instance/instance.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::tree::actions {
namespace {

using testing::envelope;
using testing::http_reply;

// Adds nothing to Node, whose identity and child list are all these tests need from a cluster.
class Cluster : public Node {
public:
    explicit Cluster(NodeHeader h) : Node(std::move(h)) {}
};

// root (from a reply, so in group_index) -> group 1 -> host 10 "db1" -> instance 100
//                                        -> group 1 -> cluster 20 (holds instance 100 too)
//                                        -> group 2
struct Actions : ::testing::Test {
    // Members are initialised in declaration order, so the agent must stand before the tree that
    // is built from it.
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    GroupRef g1, g2;
    std::shared_ptr<host::Host> h10;
    std::shared_ptr<Cluster> c20;
    std::shared_ptr<instance::Instance> i100;

    // The fields are oid, parent oid, instance oid and type. An instance repeats its own oid in
    // the third field, as in 100, 10, 100; the other types have 0 there.
    static constexpr NodeId kG1{1, 0, 0, NodeType::Group};
    static constexpr NodeId kG2{2, 0, 0, NodeType::Group};
    static constexpr NodeId kH10{10, 1, 0, NodeType::Host};
    static constexpr NodeId kC20{20, 1, 0, NodeType::Cluster};
    static constexpr NodeId kI100{100, 10, 100, NodeType::Instance};

    // Each call makes a new address cell, so nodes made here never share one even when host and
    // port are equal.
    NodeHeader header(NodeId id, std::string name, std::string host = "agent-cell") {
        return NodeHeader(id, std::move(name), "", net::make_address(std::move(host), 9000), agent);
    }
    // Enters the group in both indexes but does not attach it to a parent; the constructor does
    // that.
    GroupRef group(NodeId id, std::string name) {
        auto g = std::make_shared<group::Group>(header(id, std::move(name)), tree.view_kind);
        tree.group_index[id] = g;
        tree.node_index[id] = g;
        return g;
    }

    Actions() {
        tree.group_index[kRootId] = tree.root;
        g1 = group(kG1, "g1");
        g2 = group(kG2, "g2");
        tree.root->add_child(g1);
        tree.root->add_child(g2);
        h10 = std::make_shared<host::Host>(header(kH10, "h10", "db1"), host::HostInfo{"db1", 8080, "linux"});
        g1->add_child(h10);
        tree.node_index[kH10] = h10;
        (*agent->host_nodes)["db1"] = h10;
        c20 = std::make_shared<Cluster>(header(kC20, "c20"));
        g1->add_child(c20);
        tree.node_index[kC20] = c20;
        (*agent->cluster_nodes)[kC20] = c20;
        // The instance is given its host and cluster, and both must also list it as a child. Edits
        // that remove it have to undo both sides.
        i100 = std::make_shared<instance::Instance>(header(kI100, "i100"), instance::InstanceInfo{}, h10, c20);
        h10->add_child(i100);
        c20->add_child(i100);
        tree.node_index[kI100] = i100;
    }

    // Null until something is selected, which lets tests show that a failed action left the
    // selection alone.
    NodeRef selected() const { return tree.current(); }
    static std::string out(std::string_view output) { return envelope(output); }
};

TEST_F(Actions, NewHostUnderAGroup) {
    testing::LogCapture log("warn");
    EXPECT_EQ(apply_tree_action(tree, out(R"({"action":"node-tree-new","parent":{"oid":1,"parent_oid":0,"instance_oid":0,"ty":"group"},"id":30,"node_type":"host"})")),
              std::nullopt);
    // The identity combines the reply's id 30 with the parent's oid 1.
    const NodeId id{30, 1, 0, NodeType::Host};
    ASSERT_TRUE(tree.node_index.contains(id));
    const NodeRef node = tree.node_index.at(id);
    EXPECT_EQ(g1->hosts.back(), node) << "appended, unsorted";
    // The node's name and the name in its stored record are different defaults.
    EXPECT_EQ(node->name(), "NEW HOST");
    EXPECT_EQ(node->header().info.stored().name, "NEW NODE");
    EXPECT_EQ(selected(), node);
    // This compares the pointers and the next line the addresses. The host starts with its
    // parent's address, but in a separate cell, so changing it later leaves the group's address
    // alone.
    EXPECT_NE(node->header().addr, g1->header().addr) << "a cell of its own";
    EXPECT_EQ(*node->header().addr, *g1->header().addr);
    // The one entry is db1 from the fixture.
    EXPECT_EQ(agent->host_nodes->size(), 1u) << "no registry entry before it has a DNS name";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "velk::tree::actions parent ID: NodeId { oid: 1, parent_oid: 0, instance_oid: 0, ty: Group }",
                             "velk::tree::actions parent ID FOUND!"}));

    // A confirmed update that names it registers it.
    auto& made = static_cast<host::Host&>(*node);
    // The record is changed first and then polled, since poll_panel is what carries the new DNS
    // name into the registry and the address cell.
    made.header_mut().info.stored_mut().custom_info = R"({"dns_name":"db9","port":1,"os":""})";
    made.poll_panel();
    ASSERT_TRUE(agent->host_nodes->contains("db9"));
    // The registry holds weak pointers, so an entry does not keep its node alive.
    EXPECT_EQ(agent->host_nodes->at("db9").lock(), node);
    EXPECT_EQ(*made.addr(), (net::SocketAddress{"db9", 1}));
}

TEST_F(Actions, NewGroupAndInstance) {
    ASSERT_EQ(add_node(tree, {31, 1, 0, NodeType::Group}, kG1), std::nullopt);
    const NodeRef group = tree.node_index.at({31, 1, 0, NodeType::Group});
    EXPECT_EQ(group->name(), "NEW GROUP");
    EXPECT_TRUE(tree.group_index.contains({31, 1, 0, NodeType::Group}));
    // A new group goes into both child lists of its parent, unlike a host, so removing one has to
    // clear both.
    EXPECT_EQ(g1->hosts.back(), group);
    EXPECT_EQ(g1->clusters.back(), group);
    EXPECT_EQ(selected(), group);

    // Through the reply: the instance's identity takes its own oid as instance_oid.
    ASSERT_EQ(apply_tree_action(tree, out(R"({"action":"node-tree-new","parent":{"oid":10,"parent_oid":1,"instance_oid":0,"ty":"host"},"id":101,"node_type":"instance"})")),
              std::nullopt);
    // Id 101 under host 10 gives 101, 10, 101, in line with the fixture's instance.
    const NodeId id{101, 10, 101, NodeType::Instance};
    const NodeRef inst = tree.node_index.at(id);
    EXPECT_EQ(inst->name(), "NEW INSTANCE");
    ASSERT_EQ(h10->children().size(), 2u);
    // The order depends on letter case: "N" sorts before "i" by character code, though i comes
    // before n in the alphabet.
    EXPECT_EQ(h10->children()[0], inst) << "sorted by name: NEW INSTANCE before i100";
    EXPECT_EQ(inst->host_parent_id(), kH10);
    EXPECT_EQ(*inst->header().addr, (net::SocketAddress{h10->addr()->host, 0}))
        << "the host's host and the empty record's port";
    EXPECT_EQ(inst->header().addr, inst->addr()) << "the header holds the instance's own cell";
    EXPECT_NE(inst->header().addr, h10->addr()) << "not the host's own cell";
    EXPECT_EQ(selected(), inst);
}

TEST_F(Actions, NewNodeThatCannotBeMade) {
    // Only the instance under a group reports an error. A cluster or an unknown parent gives
    // nullopt and adds nothing, so nullopt alone does not prove that a node was made.
    EXPECT_EQ(add_node(tree, {40, 1, 40, NodeType::Instance}, kG1), "not capable type");
    EXPECT_EQ(add_node(tree, {41, 1, 0, NodeType::Cluster}, kG1), std::nullopt);
    EXPECT_EQ(add_node(tree, {42, 9, 0, NodeType::Host}, {9, 0, 0, NodeType::Group}), std::nullopt);
    EXPECT_EQ(add_node(tree, {43, 9, 43, NodeType::Instance}, {9, 0, 0, NodeType::Host}), std::nullopt);
    // Five nodes from the fixture plus the entry the tree already had.
    EXPECT_EQ(tree.node_index.size(), 6u) << "nothing was added";
    EXPECT_EQ(selected(), nullptr);
}

TEST_F(Actions, DeleteInstanceLeavesHostAndClusterWhateverTheParent) {
    // Selecting the host first makes the later change of selection visible.
    tree.select_node(h10);
    // The instance hangs under host 10, yet group 2 is passed as parent. The instance must still
    // leave its real host and cluster, while the passed parent becomes the selection.
    delete_node(tree, kI100, kG2);
    EXPECT_TRUE(h10->children().empty());
    EXPECT_TRUE(c20->children().empty());
    EXPECT_FALSE(tree.node_index.contains(kI100));
    EXPECT_EQ(selected(), g2);
}

TEST_F(Actions, DeleteHostAndGroupDropTheirEntries) {
    // Held in a local because the registry's weak pointer would otherwise expire at once.
    auto other = std::make_shared<Cluster>(header({21, 1, 0, NodeType::Cluster}, "x"));
    (*agent->host_nodes)["db-other"] = other;
    delete_node(tree, kH10, kG1);
    EXPECT_FALSE(agent->host_nodes->contains("db1"));
    EXPECT_TRUE(agent->host_nodes->contains("db-other")) << "only entries pointing at the deleted node go";
    EXPECT_EQ(g1->hosts.size(), 0u);
    // Cluster 20 stays, since deleting the host touches only the host's own entries.
    EXPECT_EQ(g1->clusters.size(), 1u);

    delete_node(tree, kC20, kG1);
    EXPECT_TRUE(agent->cluster_nodes->empty());

    delete_node(tree, kG2, kRootId);
    EXPECT_FALSE(tree.group_index.contains(kG2));
    EXPECT_FALSE(tree.node_index.contains(kG2));
    EXPECT_EQ(selected(), tree.root) << "a root parent selects the root";
}

TEST_F(Actions, MoveHostBetweenGroups) {
    ASSERT_EQ(apply_tree_action(tree, out(R"({"action":"node-tree-move","current":{"oid":10,"parent_oid":1,"instance_oid":0,"ty":"host"},"old_parent":{"oid":1,"parent_oid":0,"instance_oid":0,"ty":"group"},"new_parent":{"oid":2,"parent_oid":0,"instance_oid":0,"ty":"group"}})")),
              std::nullopt);
    // Only the parent oid changes, from 1 to 2. The host keeps oid 10, so the parent oid in its
    // instance's identity still fits.
    const NodeId moved{10, 2, 0, NodeType::Host};
    EXPECT_EQ(h10->id(), moved);
    EXPECT_FALSE(tree.node_index.contains(kH10));
    EXPECT_EQ(tree.node_index.at(moved), h10);
    EXPECT_TRUE(g1->hosts.empty());
    ASSERT_EQ(g2->hosts.size(), 1u);
    EXPECT_EQ(g2->hosts[0], h10);
    EXPECT_EQ(selected(), h10);
}

TEST_F(Actions, MovedGroupStillTakesNewChildren) {
    // A moved group needs a new key in group_index as well as in node_index. With the old key left
    // there, adding a child under its new identity would not find it.
    ASSERT_EQ(move_node(tree, kG2, kRootId, kG1), std::nullopt);
    const NodeId moved{2, 1, 0, NodeType::Group};
    EXPECT_FALSE(tree.group_index.contains(kG2));
    ASSERT_TRUE(tree.group_index.contains(moved));
    ASSERT_EQ(add_node(tree, {50, 2, 0, NodeType::Host}, moved), std::nullopt);
    EXPECT_EQ(g2->hosts.size(), 1u);
}

TEST_F(Actions, MoveWithUnknownIdentitiesChangesNothing) {
    const NodeId nowhere{99, 0, 0, NodeType::Group};
    EXPECT_EQ(move_node(tree, kH10, nowhere, kG2), "no old parent");
    // The old parent is valid here, so the host must not be detached before the new parent has
    // been found.
    EXPECT_EQ(move_node(tree, kH10, kG1, nowhere), "no new parent");
    EXPECT_EQ(move_node(tree, {98, 1, 0, NodeType::Host}, kG1, kG2), "no current");
    EXPECT_EQ(h10->id(), kH10);
    EXPECT_EQ(g1->hosts.size(), 1u);
    EXPECT_EQ(selected(), nullptr);
}

TEST_F(Actions, ClusterMembership) {
    auto c21 = std::make_shared<Cluster>(header({21, 1, 0, NodeType::Cluster}, "c21"));
    // The cluster is only indexed, not attached to a group, because membership changes find it by
    // identity.
    tree.node_index[c21->id()] = c21;
    ASSERT_EQ(apply_tree_action(tree, out(R"({"action":"node-tree-update-cluster","cluster":{"oid":21,"parent_oid":1,"instance_oid":0,"ty":"cluster"},"instance":{"oid":100,"parent_oid":10,"instance_oid":100,"ty":"instance"}})")),
              std::nullopt);
    // Joining a cluster also leaves the previous one, so an instance is never listed under both.
    EXPECT_TRUE(c20->children().empty());
    ASSERT_EQ(c21->children().size(), 1u);
    EXPECT_EQ(i100->cluster_parent_id(), c21->id());

    // An identity may also come as an array, in the order oid, parent oid, instance oid, type.
    ASSERT_EQ(apply_tree_action(tree, out(R"({"action":"node-tree-unset-cluster","instance":[100,10,100,"instance"]})")),
              std::nullopt);
    EXPECT_TRUE(c21->children().empty());
    EXPECT_EQ(i100->cluster_parent_id(), std::nullopt);
}

TEST_F(Actions, JoiningAMissingClusterStillCompletesTheLeave) {
    // The instance leaves its old cluster before the new one is looked up. Unlike a failed move,
    // this error therefore comes with a change already made.
    EXPECT_EQ(update_cluster(tree.node_index, kI100, NodeId{77, 0, 0, NodeType::Cluster}), "no cluster");
    EXPECT_TRUE(c20->children().empty());
    EXPECT_EQ(i100->cluster_parent_id(), std::nullopt);
    EXPECT_EQ(update_cluster(tree.node_index, {5, 5, 5, NodeType::Instance}, std::nullopt), "no instance");
}

TEST_F(Actions, RepliesThatDoNotApply) {
    struct Case {
        std::string body;
        // A part of the expected message, or nullopt where the reply is passed over without an
        // error.
        std::optional<std::string> error;
    };
    // The parent oid and instance oid are left out, and the cases using this fail on a later
    // field, so a shortened identity is accepted.
    const std::string parent = R"("parent":{"oid":1,"ty":"group"})";
    // The fourth body's output is a string that contains JSON. It is not parsed a second time, so
    // no action is found in it.
    const std::vector<Case> cases{
        {"not json", "parsing"},
        {R"([1,2])", "no output"},
        {R"({"result_code":0})", "no output"},
        {out(R"("{\"action\":\"node-tree-new\"}")"), "no action"},
        {out(R"({"id":1})"), "no action"},
        {out(R"({"action":42})"), std::nullopt},
        {out(R"({"action":"node-tree-upd"})"), std::nullopt},
        {out(R"({"action":"node-tree-new","id":1,"node_type":"host"})"), "no parent"},
        {out(R"({"action":"node-tree-new",)" + parent + R"(,"node_type":"host"})"), "no_id"},
        {out(R"({"action":"node-tree-new",)" + parent + R"(,"id":-1,"node_type":"host"})"), "invalid value"},
        {out(R"({"action":"node-tree-new",)" + parent + R"(,"id":1})"), "no_ty"},
        {out(R"({"action":"node-tree-del",)" + parent + "}"), "no_id"},
        {out(R"({"action":"node-tree-del","current":{"oid":1}})"), "no parent"},
        {out(R"({"action":"node-tree-move","current":{"oid":1},"old_parent":{"oid":1}})"), "no_id"},
        {out(R"({"action":"node-tree-update-cluster","instance":{"oid":1}})"), "no cluster id"},
        {out(R"({"action":"node-tree-update-cluster","cluster":{"oid":1}})"), "no instance id"},
        {out(R"({"action":"node-tree-unset-cluster"})"), "no instance id"},
    };
    // Capturing from debug level makes the line about an unknown action visible.
    testing::LogCapture log("debug");
    for (const Case& c : cases) {
        const Outcome got = apply_tree_action(tree, c.body);
        if (!c.error) {
            EXPECT_EQ(got, std::nullopt) << c.body;
        } else {
            ASSERT_TRUE(got) << c.body;
            EXPECT_NE(got->find(*c.error), std::string::npos) << c.body << " gave " << *got;
        }
    }
    // Checked once after the whole list, so no case may have added a node, removed one or moved
    // the selection.
    EXPECT_EQ(tree.node_index.size(), 6u);
    EXPECT_EQ(selected(), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"velk::tree::actions Other tree action: node-tree-upd"}))
        << "a non-string action is not logged";
}

// The poll over the Agent's pending actions.
struct Polls : Actions {
    std::string new_host(std::uint64_t id) const {
        // Doubled braces come out of fmt as single ones; the lone pair takes the id.
        return out(fmt::format(
            R"({{"action":"node-tree-new","parent":{{"oid":1,"parent_oid":0,"instance_oid":0,"ty":"group"}},"id":{},"node_type":"host"}})",
            id));
    }
    void arrive(std::string name, net::Reply reply) {
        // The request is queued with its answer already in place, so the next poll handles it.
        agent->pending_actions.push_back(testing::answered(std::move(name), std::move(reply)));
    }
};

TEST_F(Polls, ConfirmedRepliesApplyAndFailuresLeaveTheTreeAlone) {
    // An open session is set up so that ending it by mistake would show in the ticket.
    agent->ticket = "t";
    agent->login_open = false;
    // The request goes into the queue while the test keeps the sender and answers later. Being
    // first in the queue, it also shows that a waiting request does not hold up those behind it.
    auto stuck = testing::waiting("node-tree-del");
    agent->pending_actions.push_back(std::move(stuck.request));
    // One reply that applies, then four that fail at different stages: the HTTP status, the
    // connection, the text encoding and finally the tree itself, where old parent 99 does not
    // exist.
    arrive("node-tree-new", http_reply(200, new_host(30)));
    arrive("node-tree-new", http_reply(500, new_host(31), "Internal Server Error"));
    arrive("node-tree-new", net::Reply(std::unexpected(std::string("Failed to connect"))));
    arrive("node-tree-new", http_reply(200, std::string("\xff\xfe", 2)));
    arrive("node-tree-move", http_reply(200, out(R"({"action":"node-tree-move","current":{"oid":1},"old_parent":{"oid":99},"new_parent":{"oid":2}})")));

    testing::LogCapture errors("error");
    EXPECT_TRUE(poll_tree_actions(*agent, tree)) << "the unanswered one is still waiting";
    EXPECT_EQ(errors.lines(), (std::vector<std::string>{"velk::tree node-tree-new -> 500 Internal Server Error",
                                                        "velk::tree node-tree-new -> Failed to connect",
                                                        "velk::tree node-tree-new -> reply body is not valid UTF-8",
                                                        "velk::tree TREE ACTION ERROR: no old parent"}));
    // Failed requests leave the queue too, so nothing is tried again on the next poll.
    ASSERT_EQ(agent->pending_actions.size(), 1u);
    EXPECT_EQ(agent->pending_actions[0].name, "node-tree-del");
    EXPECT_TRUE(tree.node_index.contains({30, 1, 0, NodeType::Host}));
    EXPECT_FALSE(tree.node_index.contains({31, 1, 0, NodeType::Host})) << "an error status changes nothing";
    // Each failure also becomes a message with code -1, as none of them carries a result code from
    // a refusal.
    EXPECT_EQ(agent->messages,
              (std::vector<agent::Message>{{"node-tree-new -> 500 Internal Server Error", -1},
                                           {"node-tree-new -> Failed to connect", -1},
                                           {"node-tree-new -> reply body is not valid UTF-8", -1},
                                           {"node-tree-move -> no old parent", -1}}));
    EXPECT_EQ(agent->ticket, "t") << "none of these ends the session";

    // Answering the waiting request lets the second poll delete the host and return false, since
    // nothing is pending any more.
    stuck.sender.send(http_reply(200, out(R"({"action":"node-tree-del","parent":[1,0,0,"group"],"current":[10,1,0,"host"]})")));
    EXPECT_FALSE(poll_tree_actions(*agent, tree));
    EXPECT_FALSE(tree.node_index.contains(kH10));
}

TEST_F(Polls, RefusedActionEndsTheSessionAndChangesNothing) {
    agent->ticket = "t";
    agent->login_open = false;
    // The HTTP status is 200, so the refusal shows only in the nonzero result_code. Its output
    // becomes the message text, with 3 as the code.
    arrive("node-tree-new", http_reply(200, R"({"result_code":3,"output":"denied"})"));
    EXPECT_FALSE(poll_tree_actions(*agent, tree));
    EXPECT_TRUE(agent->pending_actions.empty());
    EXPECT_EQ(agent->messages, (std::vector<agent::Message>{{"denied", 3}}));
    // Clearing the ticket and opening the login go together, and the action itself never reaches
    // the tree.
    EXPECT_TRUE(agent->ticket.empty());
    EXPECT_TRUE(agent->login_open);
    EXPECT_EQ(tree.node_index.size(), 6u);
}

}  // namespace
}  // namespace velk::tree::actions
