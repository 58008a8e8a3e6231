/*
 * Checks the shared behaviour of tree nodes through Counting, a concrete node whose refreshes
 * counter shows how often it was reloaded. The fixtures build on each other: Nodes makes
 * unattached nodes that share one agent, Walks links some of them into a small opened tree, and
 * NodeRequests points the agent at a local server that records what it receives. The order, label
 * and walk tests read their results straight from the nodes. The request tests let nodes send,
 * wait until the server has the expected number of requests, and only then read the recorded
 * presets and bodies.
 */
#include "tree/node.h"

#include "support/reply_wait.h"
#include "support/test_agent.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velk::tree {
namespace {

using testing::Counting;

struct Nodes : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();

    // Parent and instance parts of the id are 0, so only oid and kind tell two nodes apart. Nodes
    // made by name alone share oid 0, which is enough for tests that compare names or pointers.
    std::shared_ptr<Counting> make(std::string name, std::uint64_t oid = 0, NodeType ty = NodeType::Group) {
        return std::make_shared<Counting>(NodeHeader({oid, 0, 0, ty}, std::move(name), "", net::make_address(), agent));
    }
    static std::vector<std::string> names(const Node& node) {
        std::vector<std::string> out;
        for (const NodeRef& c : node.children()) out.push_back(c->name());
        return out;
    }
};

TEST_F(Nodes, AddChildKeepsByteOrderAndInsertionOrderForEqualNames) {
    auto parent = make("p");
    // In bytes "B" is 0x42, "a" 0x61 and "b" 0x62, so the capital goes first; an order that
    // ignores case would start with "a".
    for (const char* n : {"b", "B", "a"}) parent->add_child(make(n));
    EXPECT_EQ(names(*parent), (std::vector<std::string>{"B", "a", "b"}));

    auto first = make("same", 1), second = make("same", 2);
    auto p2 = make("p2");
    // "z" goes in first so that each "same" has to be placed before it and yet behind the equal
    // names already there. Appending alone, or inserting in front of equals, would fail.
    p2->add_child(make("z"));
    p2->add_child(first);
    p2->add_child(second);
    p2->add_child(make("same", 3));
    ASSERT_EQ(p2->children().size(), 4u);
    EXPECT_EQ(p2->children()[0], first);
    EXPECT_EQ(p2->children()[1], second);
    EXPECT_EQ(p2->children()[2]->oid(), 3u);
    EXPECT_EQ(names(*p2).back(), "z");

    // Bytes compare unsigned: a multi-byte letter sorts after ASCII; a prefix first.
    auto p3 = make("p3");
    // The first byte of the accented letter is 0xc3, 195 unsigned and above "z" at 122. Read as a
    // signed char it would be -61 and sort before all the others.
    for (const char* n : {"\xc3\xa9", "abc", "z", "ab"}) p3->add_child(make(n));
    EXPECT_EQ(names(*p3), (std::vector<std::string>{"ab", "abc", "z", "\xc3\xa9"}));
}

TEST_F(Nodes, AnEditedNameSortsAtTheNextAddOnly) {
    auto parent = make("p");
    auto a = make("a");
    parent->add_child(a);
    parent->add_child(make("m"));
    // The rename changes the child's header and leaves the parent's list as it was. The next add
    // must then sort the whole list: just finding a place for "b" would leave "zz" ahead of "m".
    a->header_mut().set_name("zz");
    EXPECT_EQ(names(*parent), (std::vector<std::string>{"zz", "m"})) << "no re-sort before the next add";
    parent->add_child(make("b"));
    EXPECT_EQ(names(*parent), (std::vector<std::string>{"b", "m", "zz"}));
}

// Many children at once end in the order the same adds one by one give:
// equal names in their order, also behind equals already there, and a list
// an edited name left unsorted sorted whole.
TEST_F(Nodes, AddChildrenOrdersAsAddingOneByOne) {
    struct Case {
        std::vector<const char*> before;
        const char* renamed;  // the first child's name after it was added, or null
        std::vector<const char*> added;
    };
    // In the second row the older "same" stays ahead of the two new ones, giving a, m, same, same,
    // same, z. In the third, the rename leaves zz, m, and the adds must end as b, m, old zz, new
    // zz. The last row adds nothing and must change nothing.
    const std::vector<Case> cases{
        {{}, nullptr, {"b", "B", "a", "b"}},
        {{"m", "same"}, nullptr, {"same", "a", "same", "z"}},
        {{"a", "m"}, "zz", {"b", "zz"}},
        {{"x"}, nullptr, {}},
    };
    for (const Case& c : cases) {
        auto one_by_one = make("p1"), at_once = make("p2");
        std::vector<NodeRef> before;
        for (const char* n : c.before) before.push_back(make(n));
        // Both parents get the same child objects, so the final comparison works on pointers and
        // also notices equal names that changed places.
        for (const NodeRef& child : before) {
            one_by_one->add_child(child);
            at_once->add_child(child);
        }
        // Done after both parents hold the child, so both start the second round from the same
        // unsorted list. A row with a rename needs at least one name in before.
        if (c.renamed) before.front()->header_mut().set_name(c.renamed);
        NodeList added;
        std::uint64_t oid = 0;
        for (const char* n : c.added) added.push_back(make(n, ++oid));
        for (const NodeRef& child : added) one_by_one->add_child(child);
        at_once->add_children(added);
        EXPECT_EQ(at_once->children(), one_by_one->children()) << c.added.size() << " added";
    }
}

TEST_F(Nodes, LabelIsGlyphBlankName) {
    auto host = make("db1", 0, NodeType::Host);
    EXPECT_EQ(host->label(), std::string(node_type_glyph(NodeType::Host)) + " db1");
    host->header_mut().set_name("db2");
    EXPECT_EQ(host->label(), std::string(node_type_glyph(NodeType::Host)) + " db2");
    EXPECT_EQ(host->name_oid(), (std::pair<std::string, std::uint64_t>{"db2", 0}));
    // Unlike the name, which the label and name_oid() show as soon as it is set, an edited comment
    // is not what comment() returns.
    host->header_mut().set_comment("edited");
    EXPECT_EQ(host->comment(), "") << "the comment reads the stored record";
}

// root -> {a -> {a1 -> {a11}}, b -> {b1}}
struct Walks : Nodes {
    // The ids all differ because contains() and collapse_except() look nodes up by id, not by
    // pointer.
    std::shared_ptr<Counting> root = make("root", 100), a = make("a", 1), a1 = make("a1", 2), a11 = make("a11", 3),
                              b = make("b", 4), b1 = make("b1", 5);
    // All nodes start open so that a collapse has something to close; the expand test closes them
    // again itself.
    Walks() {
        a1->add_child(a11);
        a->add_child(a1);
        b->add_child(b1);
        root->add_child(a);
        root->add_child(b);
        for (auto* n : all()) n->header().opened = true;
    }
    std::vector<Counting*> all() { return {root.get(), a.get(), a1.get(), a11.get(), b.get(), b1.get()}; }
};

TEST_F(Walks, ContainsLooksBelowOnly) {
    EXPECT_TRUE(root->contains(a11->id()));
    EXPECT_TRUE(a->contains(a11->id()));
    EXPECT_FALSE(b->contains(a11->id()));
    EXPECT_FALSE(a->contains(a->id())) << "a node does not contain itself";
    EXPECT_FALSE(a11->contains(a11->id()));
}

TEST_F(Walks, CollapseExceptKeepsOnlyTheAncestorsOpen) {
    // The path to the target is root, a, a1. Only nodes that have a1 below them stay open, which
    // by the rule of contains() leaves out a1 itself.
    root->collapse_except(a1->id());
    EXPECT_TRUE(root->header().opened);
    EXPECT_TRUE(a->header().opened) << "the grandchild's parent stays open";
    EXPECT_FALSE(a1->header().opened) << "the node itself is closed";
    EXPECT_FALSE(a11->header().opened);
    EXPECT_FALSE(b->header().opened);
    EXPECT_FALSE(b1->header().opened);
}

TEST_F(Walks, ExpandAllReloadsWhatWasClosedOnce) {
    for (auto* n : all()) n->header().opened = false;
    // One node starts open in the middle of the tree. Its own count must stay 0, yet its closed
    // child b1 must still be opened, so an open node may not end the walk.
    b->header().opened = true;
    root->expand_all();
    for (auto* n : all()) EXPECT_TRUE(n->header().opened) << n->name();
    EXPECT_EQ(a11->refreshes, 1);
    EXPECT_EQ(b->refreshes, 0) << "an open node is not reloaded";
    root->expand_all();
    EXPECT_EQ(a11->refreshes, 1) << "a second expand asks for nothing more";
}

TEST_F(Nodes, RemoveChildOnALeafChangesNothing) {
    auto n = make("n");
    n->remove_child({1, 0, 0, NodeType::Group});
    EXPECT_TRUE(n->children().empty());
}

struct NodeRequests : Nodes {
    test::TestAgent server;
    NodeRequests() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->ticket = "t1";
    }
};

TEST_F(NodeRequests, StatusRequestOnlyForHosts) {
    auto group = make("g", 1, NodeType::Group);
    // The group asks first, so a request it sent by mistake would be counted as well once all
    // transfers have ended.
    group->request_status();
    auto host = make("h", 2, NodeType::Host);
    host->header_mut().addr->host = "127.0.0.1";
    host->request_status();
    ASSERT_TRUE(server.wait_for_requests(1));
    // Every request sent has been answered once no transfer is left.
    ASSERT_TRUE(test::wait_for_transfers_done());
    EXPECT_EQ(server.request_count(), 1u) << "the group asks for no status";
    EXPECT_EQ(server.requests()[0].preset, "velk-agent-status");
    EXPECT_EQ(group->refreshes, 1) << "request_status reloads a closed node";
    EXPECT_EQ(host->refreshes, 1);
}

TEST_F(NodeRequests, TreeEditsCarryIdentitiesAsJsonText) {
    // Built by hand because make() always sets the parent oid to 0, and here a parent of 1 has to
    // show up in the JSON.
    auto group = std::make_shared<Counting>(
        NodeHeader({4, 1, 0, NodeType::Group}, "g", "", net::make_address(), agent));
    group->request_new(NodeType::Host);
    group->request_del({1, 0, 0, NodeType::Group});
    EXPECT_EQ(agent->pending_actions.size(), 2u) << "tree actions queue up behind each other";
    // The updates must carry this edited name, not the "g" the node was made with.
    group->header_mut().set_name("typed");
    group->request_update();
    group->request_update();
    // The four are one new, one delete and two updates; the second update is sent as well, not
    // merged into the first.
    ASSERT_TRUE(server.wait_for_requests(4));
    EXPECT_TRUE(group->header().promise_update_info);

    const auto requests = server.requests();
    // Picks bodies by preset, so the checks do not depend on the order in which different kinds of
    // request reached the server.
    const auto body_of = [&](std::string_view preset) {
        std::vector<std::string> out;
        for (const auto& r : requests)
            if (r.preset == preset) out.push_back(r.body);
        return out;
    };
    const auto fresh = body_of("node-tree-new");
    ASSERT_EQ(fresh.size(), 1u);
    // The parent is JSON text inside a JSON string, not a nested object, which is why its quotes
    // are escaped in the body.
    EXPECT_NE(fresh[0].find(R"("params":{"ty":"host","parent":"{\"oid\":4,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"group\"}"})"),
              std::string::npos)
        << fresh[0];
    const auto updates = body_of("node-tree-upd");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_NE(updates[0].find(R"("name":"typed","comment":"","info":"{}")"), std::string::npos) << updates[0];
}

}  // namespace
}  // namespace velk::tree
