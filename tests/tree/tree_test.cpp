/*
 * Exercises the tree model without drawing anything: its starting state, its selection history and
 * its request for the node tree. The history is a list of weak references with a cursor. Selecting
 * a node writes an entry after the cursor, while going back or forward only moves the cursor. The
 * fixture owns its four host nodes, so a test can end a node's life by resetting a reference and
 * then see what the history makes of the dead entry.
 */
#include "tree/tree.h"

#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::tree {
namespace {

class Plain : public Node {
public:
    explicit Plain(NodeHeader h) : Node(std::move(h)) {}
};

struct Trees : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    // These initialisers call make, which reads agent, so agent has to stay declared above them.
    NodeRef a = make(1), b = make(2), c = make(3), d = make(4);

    NodeRef make(std::uint64_t oid) {
        return std::make_shared<Plain>(NodeHeader({oid, 0, 0, NodeType::Host}, "n", "", net::make_address(), agent));
    }
    // Locks every entry, so a released node appears as a null pointer and the list compares
    // directly with the fixture's owning references.
    std::vector<NodeRef> history() const {
        std::vector<NodeRef> out;
        for (const NodeWeak& w : tree.history) out.push_back(w.lock());
        return out;
    }
};

TEST_F(Trees, NewStateIsBareAroundTheSharedAgent) {
    EXPECT_TRUE(tree.history.empty());
    EXPECT_EQ(tree.cursor, 0u);
    EXPECT_EQ(tree.current(), nullptr);
    EXPECT_FALSE(tree.move_source);
    EXPECT_EQ(*tree.view_kind, NodeType::Host);
    EXPECT_FALSE(tree.tree_request);
    ASSERT_EQ(tree.node_index.size(), 1u);
    EXPECT_EQ(tree.node_index.at(kRootId), tree.root);
    EXPECT_TRUE(tree.group_index.empty());
    EXPECT_EQ(tree.root->id(), kRootId);
    EXPECT_TRUE(tree.root->header().opened);
    EXPECT_FALSE(tree.root->is_init());
    EXPECT_TRUE(tree.root->name().empty());
    EXPECT_EQ(tree.root->agent(), agent) << "the default header's own Agent is replaced";
    EXPECT_EQ(*tree.root->ty, NodeType::Root);
}

TEST_F(Trees, SelectingAfterGoingBackDropsTheForwardEntries) {
    tree.select_node(a);
    EXPECT_EQ(history(), (std::vector<NodeRef>{a}));
    EXPECT_EQ(tree.cursor, 0u);
    tree.select_node(b);
    tree.select_node(c);
    EXPECT_EQ(tree.cursor, 2u);
    EXPECT_FALSE(tree.can_go_forward());
    tree.go_back();
    tree.go_back();
    EXPECT_EQ(tree.cursor, 0u);
    EXPECT_FALSE(tree.can_go_back());
    // The cursor already stands on the first entry, so this step must leave it at 0 and not wrap
    // below zero.
    tree.go_back();
    EXPECT_EQ(tree.cursor, 0u);
    EXPECT_EQ(tree.current(), a);
    tree.go_forward();
    EXPECT_EQ(tree.current(), b);
    tree.go_back();
    // The history is a, b, c with the cursor at 0. Selecting d drops b and c, then appends d,
    // which leaves two entries and the cursor at 1.
    tree.select_node(d);
    EXPECT_EQ(history(), (std::vector<NodeRef>{a, d}));
    EXPECT_EQ(tree.cursor, 1u);
}

TEST_F(Trees, SelectionClearsInitAndMoveSourceButBackAndForwardDoNot) {
    a->set_init();
    b->set_init();
    tree.move_source = NodeId{9, 0, 0, NodeType::Group};
    tree.select_node(a);
    EXPECT_FALSE(a->is_init());
    EXPECT_FALSE(tree.move_source);
    tree.select_node(a);
    EXPECT_EQ(tree.history.size(), 2u) << "the same node twice gives two entries";
    EXPECT_EQ(tree.cursor, 1u);
    // Set again after the selections, so the flag survives only if stepping back onto this node
    // leaves it alone.
    a->set_init();
    tree.select_node(b);
    tree.go_back();
    tree.go_forward();
    EXPECT_TRUE(a->is_init());
    EXPECT_FALSE(b->is_init());

    tree.root->set_init();
    tree.select_node(tree.root);
    EXPECT_FALSE(tree.root->is_init()) << "selecting the root reruns the start-up work";
}

TEST_F(Trees, AReleasedNodeIsNoSelectionNeverADanglingOne) {
    tree.select_node(a);
    tree.select_node(b);
    // Releases the only strong reference to b. Its history entry stays in place, so the size and
    // cursor keep their values and going forward still lands on it.
    b.reset();
    EXPECT_EQ(tree.current(), nullptr);
    EXPECT_EQ(tree.cursor, 1u);
    EXPECT_EQ(tree.history.size(), 2u);
    tree.go_back();
    EXPECT_EQ(tree.current(), a);
    tree.go_forward();
    EXPECT_EQ(tree.current(), nullptr);
    tree.select_node(c);
    EXPECT_EQ(tree.cursor, 2u);
    EXPECT_EQ(tree.current(), c);

    // The node dies at the end of this statement, because nothing but the weak reference keeps it.
    NodeWeak gone = make(7);
    tree.select_node(gone);  // recorded, resolves to nothing
    EXPECT_EQ(tree.history.size(), 4u);
    EXPECT_EQ(tree.current(), nullptr);
}

TEST_F(Trees, RequestTreeSendsTheBarePresetAndOnlyTheLastCounts) {
    test::TestAgent server;
    agent->host = "127.0.0.1";
    agent->port = server.port();
    agent->ticket = "tk";
    server.on_preset("node-tree", {200, "OK", R"({"result_code":0,"output":[]})", "application/json",
                                   std::chrono::milliseconds(50), false});
    tree.tree_error = "old";
    tree.request_tree();
    EXPECT_FALSE(tree.tree_error) << "a new request clears the last decode error";
    tree.request_tree();
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(server.requests()[0].body, R"({"name":"node-tree","ticket":"tk"})");
    EXPECT_EQ(tree.tree_request->name, "node-tree");
}

}  // namespace
}  // namespace velk::tree
