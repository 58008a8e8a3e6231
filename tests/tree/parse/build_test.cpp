/*
 * Checks how the rows of a tree reply become linked nodes. Each test decodes a reply body, builds
 * it into the fixture's Tree and reads the root, the two indexes, the child lists and the agent's
 * host and cluster registries. FixtureBuild first plants leftovers of an earlier tree and then
 * builds a larger reply from a file, so its tests also see what a build clears. The tests on plain
 * Build write small replies inline for the edge cases: no root row, repeated ids, a group that is
 * its own parent, and chains 20000 levels deep.
 */
#include "tree/parse/build.h"

#include "support/test_agent.h"
#include "tree/cluster/patroni/patroni_cluster.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/cluster/unknown.h"
#include "tree/host/host.h"
#include "tree/instance/instance.h"
#include "tree/tree_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace velk::tree::parse {
namespace {

using host::Host;
using instance::Instance;
using instance::InstanceRole;

struct Build : ::testing::Test {
    // Declared before the tree because the tree is constructed from it, and members are
    // initialised in declaration order.
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};

    // This address is what turns up wherever a node has none of its own: on the root, on groups
    // and on clusters of unknown kind.
    Build() {
        agent->host = "agent.local";
        agent->port = 7000;
    }

    // Must return void, as ASSERT_TRUE needs that, and being a separate function it can be called
    // from a fixture's constructor, where ASSERT is not allowed. A failed decode leaves only this
    // function, with the tree untouched.
    void build(std::string_view body) {
        auto rows = decode_tree_body(*agent, body);
        ASSERT_TRUE(rows) << rows.error().text;
        build_tree(tree, std::move(*rows));
    }
    void build_rows(std::string_view rows_json) { build(testing::envelope(rows_json)); }

    // Finds a node by oid and kind alone, so a test need not know the parent part of the id. The
    // result is also null when the node is of another class than T, so a non-null result checks
    // the concrete type too. If ids differ only in their parent, the first one in the index is
    // returned.
    template <class T = Node>
    std::shared_ptr<T> at(std::uint64_t oid, NodeType ty) const {
        for (const auto& [id, node] : tree.node_index)
            if (id.oid == oid && id.ty == ty) return std::dynamic_pointer_cast<T>(node);
        return nullptr;
    }
    static std::vector<std::string> names(const NodeList& list) {
        std::vector<std::string> out;
        for (const NodeRef& n : list) out.push_back(n->name());
        return out;
    }
};

struct FixtureBuild : Build {
    // The registries hold weak pointers, so both planted entries are already dead: the Host ends
    // with its statement. A build has to remove such entries and not just add its own beside them.
    FixtureBuild() {
        (*agent->host_nodes)["stale"] = std::make_shared<Host>(NodeHeader(), host::HostInfo{});
        (*agent->cluster_nodes)[NodeId{99, 0, 0, NodeType::Cluster}] = std::weak_ptr<Node>{};
        // The selection and the marked move belong to the old tree. After the build the new root
        // must be the current node and the move must be gone.
        tree.select_node(tree.root);
        tree.move_source = NodeId{1, 0, 0, NodeType::Group};
        build(test::read_fixture("tree/node-tree.json"));
    }
};

TEST_F(FixtureBuild, RootIsFreshSelectedExpandedAndInitialised) {
    ASSERT_EQ(tree.history.size(), 1u);
    EXPECT_EQ(tree.current(), tree.root);
    EXPECT_EQ(tree.cursor, 0u);
    EXPECT_FALSE(tree.move_source);
    EXPECT_FALSE(tree.tree_request);
    EXPECT_EQ(tree.root->id(), kRootId);
    EXPECT_EQ(tree.root->name(), "All");
    EXPECT_EQ(tree.root->comment(), "top");
    EXPECT_TRUE(tree.root->is_init());
    EXPECT_TRUE(tree.root->header().opened);
    EXPECT_EQ(*tree.root->ty, NodeType::Root);
    EXPECT_EQ(tree.group_index.at(kRootId), tree.root);
    EXPECT_EQ(tree.node_index.at(kRootId), tree.root);
    EXPECT_EQ(*tree.root->header().addr, (net::SocketAddress{"agent.local", 7000}));
}

TEST_F(FixtureBuild, GroupsHangUnderParentsMadeBeforeThemElseUnderTheRoot) {
    // g4's parent comes later in the reply, g5's parent is a host row.
    EXPECT_EQ(names(tree.root->hosts), (std::vector<std::string>{"g1", "g4", "g9", "g5"}));
    // A group is listed in both hosts and clusters of its parent, while host and cluster nodes go
    // into one list each. That keeps a group reachable in either view.
    EXPECT_EQ(names(tree.root->clusters), names(tree.root->hosts));
    auto g1 = at<group::Group>(1, NodeType::Group);
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->id(), (NodeId{1, 0, 0, NodeType::Group}));
    EXPECT_EQ(g1->ty, tree.view_kind) << "loaded groups share the tree's view cell";
    EXPECT_EQ(names(g1->hosts), (std::vector<std::string>{"h2", "h7"}));
    EXPECT_EQ(names(g1->clusters), (std::vector<std::string>{"c11", "c12", "c14"}));
    EXPECT_EQ(names(at<group::Group>(9, NodeType::Group)->clusters), (std::vector<std::string>{"c13"}));
    // Oid 0 is the root, which has a kind of its own. For the others the full key is read from the
    // node, because it also contains the parent id given by the row.
    for (std::uint64_t oid : {0, 1, 4, 9, 5}) {
        const NodeType ty = oid == 0 ? NodeType::Root : NodeType::Group;
        EXPECT_TRUE(tree.group_index.count(oid == 0 ? kRootId : at(oid, ty)->id())) << oid;
    }
    EXPECT_EQ(tree.group_index.size(), 5u);
}

TEST_F(FixtureBuild, HostsTakeTheirRecordsAndStayIndexedWithoutAParent) {
    auto h2 = at<Host>(2, NodeType::Host);
    ASSERT_TRUE(h2);
    EXPECT_EQ(h2->info.stored(), (host::HostInfo{"db1", 3000, ""}));
    EXPECT_EQ(*h2->addr(), (net::SocketAddress{"db1", 3000}));
    EXPECT_EQ(*h2->header().addr, (net::SocketAddress{"db1", 3000}));
    // A host has two address cells with equal content, so writing to one does not change the
    // other. An instance differs: its header holds the very cell that addr() returns.
    EXPECT_NE(h2->addr(), h2->header().addr);

    EXPECT_EQ(at<Host>(7, NodeType::Host)->info.stored(), (host::HostInfo{"", 0, ""})) << "no info: port 0";
    auto h8 = at<Host>(8, NodeType::Host);
    EXPECT_EQ(h8->info.stored(), (host::HostInfo{"db8", 3000, "linux"}));
    // The root is in group_index too, so this covers its list along with those of the loaded
    // groups.
    for (const auto& g : tree.group_index)
        for (const NodeRef& n : g.second->hosts) EXPECT_NE(n, h8) << "a host without a found parent is in no list";

    EXPECT_EQ(agent->host_nodes->size(), 4u);
    EXPECT_EQ(agent->host_nodes->count("stale"), 0u) << "entries of an earlier tree are gone";
    // The key is the host name from the record, not the row's name: the node named h2 is found
    // under "db1". A host without info is registered under the empty name.
    EXPECT_EQ(agent->host_nodes->at("db1").lock(), h2);
    EXPECT_EQ(agent->host_nodes->at("db8").lock(), h8);
    EXPECT_EQ(agent->host_nodes->at("lonely").lock(), at(6, NodeType::Host));
    EXPECT_EQ(agent->host_nodes->at("").lock(), at(7, NodeType::Host));
}

TEST_F(FixtureBuild, InstancesUnderTheirHostInReplyOrderAndSortedInTheirCluster) {
    auto h2 = at<Host>(2, NodeType::Host);
    // The host keeps "zeta" before "alpha" as the reply has them, whereas the cluster's list
    // further down holds the same two nodes sorted by name.
    EXPECT_EQ(names(h2->children()), (std::vector<std::string>{"i3", "zeta", "alpha", "s30"}));

    auto i3 = at<Instance>(3, NodeType::Instance);
    ASSERT_TRUE(i3);
    // The middle part of an instance's id is its cluster, not its host: i3 sits under host 2 but
    // has no cluster, so it is 0, while zeta in cluster 12 has 12. The last part repeats the
    // instance's own oid.
    EXPECT_EQ(i3->id(), (NodeId{3, 0, 3, NodeType::Instance}));
    EXPECT_FALSE(i3->instance_info.is_editing()) << "the builder starts no edit";
    EXPECT_EQ(i3->instance_info.stored().host, "db1") << "the stored record holds its host's name";
    EXPECT_EQ(i3->instance_info.current().port, 5432);
    EXPECT_EQ(i3->instance_info.current().role, InstanceRole::Leader) << "LEADER, case-folded";
    EXPECT_TRUE(i3->instance_info.current().use_metrics);
    EXPECT_EQ(*i3->addr(), (net::SocketAddress{"db1", 5432}));
    EXPECT_EQ(i3->header().addr, i3->addr()) << "the header holds the own cell";
    EXPECT_EQ(i3->host_parent_id(), h2->id());
    EXPECT_FALSE(i3->cluster_parent_id());

    auto c12 = at<cluster::patroni::PatroniCluster>(12, NodeType::Cluster);
    ASSERT_TRUE(c12);
    EXPECT_EQ(names(c12->children()), (std::vector<std::string>{"alpha", "zeta"}));
    auto zeta = at<Instance>(20, NodeType::Instance);
    EXPECT_EQ(zeta->id(), (NodeId{20, 12, 20, NodeType::Instance}));
    EXPECT_EQ(zeta->cluster_parent_id(), c12->id());
    EXPECT_EQ(zeta->instance_info.current().role, InstanceRole::Unknown) << "primary is no role";
    EXPECT_FALSE(zeta->instance_info.current().use_metrics);
    EXPECT_EQ(zeta->instance_info.current().port, 3000);
    auto alpha = at<Instance>(21, NodeType::Instance);
    // Two fallbacks that must not be mixed up: a role that is given but not recognised becomes
    // Unknown, while a row with no info keeps the default role, Leader, and port 0.
    EXPECT_EQ(alpha->instance_info.current().role, InstanceRole::Leader) << "no info: the record's default";
    EXPECT_EQ(alpha->instance_info.current().port, 0);
}

TEST_F(FixtureBuild, ClustersByKind) {
    EXPECT_FALSE(at(10, NodeType::Cluster)) << "a cluster row without info makes no node";
    EXPECT_TRUE(at<cluster::Unknown>(11, NodeType::Cluster)) << "info without a kind";

    auto c12 = at<cluster::patroni::PatroniCluster>(12, NodeType::Cluster);
    EXPECT_EQ(c12->cluster_info.cluster_node_list, (std::vector<std::string>{"a", "b"}));
    // A Patroni cluster's own address takes its host from the first entry of the node list, here
    // "a", while its header keeps the agent's address. For the Strovel cluster below it is the
    // header that gets the leader's address.
    EXPECT_EQ(*c12->addr(), (net::SocketAddress{"a", 3000}));
    EXPECT_EQ(*c12->header().addr, (net::SocketAddress{"agent.local", 7000}));
    EXPECT_EQ(at<cluster::patroni::PatroniCluster>(14, NodeType::Cluster)->addr()->host, "");

    auto c13 = at<cluster::strovel::StrovelCluster>(13, NodeType::Cluster);
    ASSERT_TRUE(c13);
    EXPECT_EQ(*c13->header().addr, (net::SocketAddress{"10.0.0.30", 8080})) << "the leader's REST address";
    // The pool lists a URL for each member, built from its ip and REST port.
    EXPECT_EQ(c13->pool.ips, (std::vector<std::string>{"http://10.0.0.30:8080", "http://10.0.0.31:8081"}));
    EXPECT_EQ(c13->leader, 30u);
    auto s30 = at<Instance>(30, NodeType::Instance);
    // The member's REST port 8080 belongs to the cluster's header; the instance's header takes the
    // same ip with the database port 5433.
    EXPECT_EQ(*s30->header().addr, (net::SocketAddress{"10.0.0.30", 5433})) << "its member's host and db port";
    EXPECT_EQ(c13->children(), (NodeList{s30}));

    // Collects the oids that are registered, so both a missing cluster and a leftover one show up:
    // 10 made no node and 99 was planted before the build.
    std::set<std::uint64_t> registered;
    for (const auto& [id, node] : *agent->cluster_nodes) {
        registered.insert(id.oid);
        EXPECT_EQ(node.lock(), tree.node_index.at(id));
    }
    EXPECT_EQ(registered, (std::set<std::uint64_t>{11, 12, 13, 14}));
}

TEST_F(FixtureBuild, EveryNodeSharesTheOneAgentAndUnknownKindsAreDropped) {
    EXPECT_EQ(tree.agent, agent);
    // One root, then four each of groups (1, 4, 5, 9), hosts (2, 6, 7, 8), clusters (11 to 14) and
    // instances (3, 20, 21, 30). Rows that make no node must not add to this.
    EXPECT_EQ(tree.node_index.size(), 1u + 4u + 4u + 4u + 4u);
    for (const auto& [id, node] : tree.node_index) {
        EXPECT_EQ(node->agent(), agent) << id.to_json();
        // The root is left out because the build itself initialises and opens it; all other nodes
        // start closed, not initialised and with no edit begun.
        if (id != kRootId) {
            EXPECT_FALSE(node->is_init()) << id.to_json();
            EXPECT_FALSE(node->header().opened) << id.to_json();
            EXPECT_FALSE(node->header().info.is_editing()) << id.to_json();
        }
    }
    EXPECT_FALSE(at(40, NodeType::Group)) << "\"Group\" is not a kind name";
}

TEST_F(Build, ReplyWithoutARootKeepsTheBareRoot) {
    build_rows(R"([{"id":1,"parent_id":0,"name":"g","node_type":"group","recursion_level":1},
                   {"id":2,"parent_id":0,"name":"h","node_type":"host","recursion_level":1}])");
    EXPECT_FALSE(tree.root->is_init()) << "the start-up work runs again";
    EXPECT_TRUE(tree.group_index.count({1, 0, 0, NodeType::Group}));
    // Only a root row puts the root into the group index. Without one, parent 0 is not found: the
    // group still lands under the root by its fallback, but a host has no such fallback and is
    // only indexed.
    EXPECT_FALSE(tree.group_index.count(kRootId));
    EXPECT_EQ(names(tree.root->hosts), (std::vector<std::string>{"g"})) << "the host with parent 0 is attached nowhere";
    EXPECT_TRUE(tree.node_index.count({2, 0, 0, NodeType::Host}));
    EXPECT_EQ(tree.current(), tree.root);
}

TEST_F(Build, EmptyListLeavesABareState) {
    tree.select_node(tree.root);
    *tree.view_kind = NodeType::Cluster;
    // Holding the old root keeps its memory in use, so the new root cannot get the same address
    // and the pointer comparison means something.
    const auto old_root = tree.root;
    build_rows("[]");
    EXPECT_NE(tree.root, old_root);
    EXPECT_FALSE(tree.root->is_init());
    // The view was switched to Cluster above, so this shows that the build sets it back to Host.
    EXPECT_EQ(*tree.view_kind, NodeType::Host);
    EXPECT_EQ(tree.node_index.size(), 1u);
    EXPECT_EQ(tree.history.size(), 1u);
}

TEST_F(Build, DuplicatesLetTheLaterRowWin) {
    // Both rows with id 1 make a node, and both nodes are listed under the root, but they share
    // one key and the index keeps the later. Host 2 looks its parent up there and so ends under
    // "b", not "a".
    build_rows(R"([{"id":0,"name":"first","node_type":"root","recursion_level":0},
                   {"id":0,"name":"second","node_type":"root","recursion_level":0},
                   {"id":1,"parent_id":0,"name":"a","node_type":"group","recursion_level":1},
                   {"id":1,"parent_id":0,"name":"b","node_type":"group","recursion_level":1},
                   {"id":2,"parent_id":1,"name":"h","node_type":"host","recursion_level":2},
                   {"id":3,"parent_id":0,"name":"top","node_type":"host","recursion_level":1}])");
    EXPECT_EQ(tree.root->name(), "second");
    EXPECT_EQ(names(tree.root->hosts), (std::vector<std::string>{"a", "b", "top"}))
        << "the earlier node stays listed; the root, made first, is a parent too";
    EXPECT_EQ(tree.node_index.at({1, 0, 0, NodeType::Group})->name(), "b");
    EXPECT_EQ(names(tree.group_index.at({1, 0, 0, NodeType::Group})->hosts), (std::vector<std::string>{"h"}));
}

// Enough rows that the table of parents grows more than once, the root
// (made while the rows are sorted by kind) and each group still found.
TEST_F(Build, EveryParentRowIsFoundInALargeTree) {
    std::string rows = R"([{"id":0,"name":"r","node_type":"root","recursion_level":0})";
    constexpr int kGroups = 300;
    // Each group names the one before it as parent, so g1 hangs under the root and g300 is 300
    // levels down. One lookup that failed would move its group to the root's list.
    for (int g = 1; g <= kGroups; ++g)
        rows += fmt::format(R"(,{{"id":{},"parent_id":{},"name":"g{}","node_type":"group","recursion_level":1}})", g,
                            g == 1 ? 0 : g - 1, g);
    // Starts at 0 so that the root gets a host as well; the ids begin at 1000 to stay clear of the
    // group ids.
    for (int g = 0; g <= kGroups; ++g)
        rows += fmt::format(R"(,{{"id":{},"parent_id":{},"name":"h{}","node_type":"host","recursion_level":2}})",
                            1000 + g, g, g);
    build_rows(rows + "]");
    EXPECT_EQ(names(tree.root->hosts), (std::vector<std::string>{"g1", "h0"}));
    for (int g = 1; g <= kGroups; ++g) {
        // The key needs the parent id of the row: group 1 is {1, 0}, group 2 is {2, 1} and so on.
        const auto group = tree.group_index.at({std::uint64_t(g), std::uint64_t(g == 1 ? 0 : g - 1), 0, NodeType::Group});
        // The next group comes before the host because groups are made before hosts, whatever the
        // order of the rows. The last group has no successor and holds only its host.
        const std::vector<std::string> below =
            g == kGroups ? std::vector<std::string>{fmt::format("h{}", g)}
                         : std::vector<std::string>{fmt::format("g{}", g + 1), fmt::format("h{}", g)};
        ASSERT_EQ(names(group->hosts), below) << g;
    }
}

// The builder hands each instance the host text of its host parent's
// address cell; it must be what the instance would read from that parent
// itself, whatever kind of row the parent is.
TEST_F(Build, EveryInstanceTakesTheHostTextOfTheParentItIsUnder) {
    build_rows(R"([{"id":0,"name":"r","node_type":"root","recursion_level":0},
        {"id":1,"parent_id":0,"name":"g","node_type":"group","recursion_level":1},
        {"id":2,"parent_id":1,"name":"h","node_type":"host","recursion_level":2,"info":{"dns_name":"db2.example","port":8080}},
        {"id":3,"parent_id":1,"name":"old","node_type":"host","recursion_level":2,"info":{"dns_name":"old.example"}},
        {"id":3,"parent_id":1,"name":"new","node_type":"host","recursion_level":2,"info":{"dns_name":"new.example"}},
        {"id":4,"parent_id":1,"name":"bare","node_type":"host","recursion_level":2},
        {"id":5,"parent_id":1,"name":"p","node_type":"cluster","recursion_level":2,"info":{"cluster":"Patroni","cluster_node_list":["m5"]}},
        {"id":6,"parent_id":1,"name":"s","node_type":"cluster","recursion_level":2,"info":{"cluster":"Strovel","strovel_map":{"leader":1,"nodes":{"1":{"id":1,"ip":"10.0.0.6","db-port":5432,"api-port":8080,"role":"kvb"}}}}},
        {"id":7,"parent_id":1,"name":"u","node_type":"cluster","recursion_level":2,"info":{}},
        {"id":100,"parent_id":2,"name":"on a host","node_type":"instance","recursion_level":3,"info":{"port":5432}},
        {"id":101,"parent_id":3,"name":"on a repeated host","node_type":"instance","recursion_level":3},
        {"id":102,"parent_id":4,"name":"on a host without info","node_type":"instance","recursion_level":3},
        {"id":103,"parent_id":1,"name":"on a group","node_type":"instance","recursion_level":3},
        {"id":104,"parent_id":0,"name":"on the root","node_type":"instance","recursion_level":3},
        {"id":105,"parent_id":5,"name":"on a patroni cluster","node_type":"instance","recursion_level":3},
        {"id":106,"parent_id":6,"name":"on a strovel cluster","node_type":"instance","recursion_level":3},
        {"id":107,"parent_id":7,"name":"on another cluster","node_type":"instance","recursion_level":3},
        {"id":108,"parent_id":99,"name":"on a missing row","node_type":"instance","recursion_level":3},
        {"id":109,"name":"without a parent","node_type":"instance","recursion_level":3,"cluster_parent_id":5}])");
    // Instance 101 follows the later of the two rows with id 3. Those on a group, the root or an
    // unknown cluster get the agent's host, 105 gets the first listed node and 106 the leader's
    // ip. 108 and 109 have no host parent and stay empty; the cluster parent that 109 names does
    // not stand in for one.
    const std::map<std::uint64_t, std::string> expected = {
        {100, "db2.example"}, {101, "new.example"}, {102, ""}, {103, "agent.local"}, {104, "agent.local"},
        {105, "m5"}, {106, "10.0.0.6"}, {107, "agent.local"}, {108, ""}, {109, ""},
    };
    for (const auto& [oid, host] : expected) {
        SCOPED_TRACE(oid);
        const auto inst = at<Instance>(oid, NodeType::Instance);
        ASSERT_TRUE(inst);
        const NodeRef parent = inst->host_parent.lock();
        // Reads the text a second way, through the linked parent, so the builder's shortcut is
        // compared with the real source and not only with the table above.
        const std::string read_from_parent = parent ? parent->addr()->host : std::string();
        EXPECT_EQ(inst->own_addr->host, read_from_parent);
        EXPECT_EQ(inst->own_addr->host, host);
        // The same text has to be in the stored record as well as in the address cell, and addr()
        // must return that cell itself rather than an equal one.
        EXPECT_EQ(inst->instance_info.stored().host, host);
        EXPECT_EQ(inst->addr(), inst->own_addr);
    }
}

TEST_F(Build, AGroupNamingItselfAsParentGoesUnderTheRoot) {
    build_rows(R"([{"id":0,"name":"r","node_type":"root","recursion_level":0},
                   {"id":5,"parent_id":5,"name":"self","node_type":"group","recursion_level":1}])");
    // The id keeps the parent the row gave, 5, even though the node is attached to the root.
    auto self = tree.group_index.at({5, 5, 0, NodeType::Group});
    EXPECT_EQ(tree.root->hosts, (NodeList{self}));
    // The lists own their nodes, so a group that held itself would keep itself alive for good, and
    // a walk down the tree would never end.
    EXPECT_TRUE(self->hosts.empty());
    tree.root->expand_all();  // ends: the group does not hold itself
    EXPECT_FALSE(self->contains(self->id()));
}

TEST_F(Build, DeepChainsBuildWalkAndRelease) {
    std::string rows = R"([{"id":0,"name":"r","node_type":"root","recursion_level":0})";
    // A walk or release that called itself once per level would need 20000 nested calls here and
    // could run out of stack.
    for (int i = 1; i <= 20000; ++i)
        rows += fmt::format(R"(,{{"id":{},"parent_id":{},"name":"g","node_type":"group","recursion_level":{}}})", i,
                            i - 1, i);
    rows += "]";
    build_rows(rows);
    EXPECT_TRUE(tree.root->contains({20000, 19999, 0, NodeType::Group}));
    tree.root->collapse_except({20000, 19999, 0, NodeType::Group});
    // Assigning a new tree drops the whole old chain, so this line is the release the test is
    // named for. The one node left in the index is the new bare root.
    tree = Tree(agent);
    EXPECT_EQ(tree.node_index.size(), 1u);
}

// Released through the root alone, with no index holding the nodes: the
// whole chain goes without deep recursion, and an instance listed by both its
// host and its cluster goes once, with the last of the two.
TEST_F(Build, ATreeHeldOnlyByItsRootIsReleasedWhole) {
    std::string rows = R"([{"id":0,"name":"r","node_type":"root","recursion_level":0})";
    for (int i = 1; i <= 20000; ++i)
        rows += fmt::format(R"(,{{"id":{},"parent_id":{},"name":"g","node_type":"group","recursion_level":{}}})", i,
                            i - 1, i);
    rows += R"(,{"id":30001,"parent_id":20000,"name":"h","node_type":"host","recursion_level":2,"info":{"dns_name":"db"}})";
    rows += R"(,{"id":30002,"parent_id":20000,"name":"c","node_type":"cluster","recursion_level":2,"info":{"cluster":"Patroni"}})";
    // The instance names both its host and its cluster, so two lists own it and letting go of just
    // one must not free it.
    rows += R"(,{"id":30003,"parent_id":30001,"cluster_parent_id":30002,"name":"i","node_type":"instance","recursion_level":3}])";
    build_rows(rows);
    // Weak pointers watch the nodes without keeping them alive; the shared pointers that at()
    // returns end with each statement.
    const std::weak_ptr<Node> deepest = at(20000, NodeType::Group);
    const std::weak_ptr<Node> host = at(30001, NodeType::Host);
    const std::weak_ptr<Node> inst = at(30003, NodeType::Instance);
    // Without this check a node that was never built would also count as expired at the end, and
    // the test would pass for nothing.
    ASSERT_FALSE(inst.expired());
    agent->host_nodes->clear();
    agent->cluster_nodes->clear();
    // The index owns nodes too. It has to be emptied before the root goes, so that the last line
    // alone sets off the release of the complete chain.
    tree.node_index.clear();
    tree.group_index.clear();
    tree.history.clear();
    tree.root.reset();
    EXPECT_TRUE(deepest.expired());
    EXPECT_TRUE(host.expired());
    EXPECT_TRUE(inst.expired());
}

}  // namespace
}  // namespace velk::tree::parse
