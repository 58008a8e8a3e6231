/*
 * Feeds hand-built maps to `strovel_update_members` and reads back what the cluster node holds:
 * its members, address pool, leader, selection and own address. A member is keyed by the oid of
 * the child instance found at its host and database port, or by its own id when there is none.
 * Different members can thus share a key, and the order of the keys also decides the order of the
 * pool. Children come in either before an update, through `place`, or after it, through
 * `add_child`, and the two ways link by different rules. No test here needs a server.
 */
#include "tree/cluster/strovel/strovel_cluster.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velk::tree::cluster::strovel {
namespace {

using testing::Counting;

// The two ports serve different ends: `db_port` is compared with the address of a child instance,
// `api_port` goes into the pool and the cluster's own address.
StrovelNodeParsed node(std::uint64_t id, std::string ip, std::uint16_t db_port = 5432, std::uint16_t api_port = 8080,
                       StrovelNodeKind kind = StrovelNodeKind::Kvb) {
    return {id, std::move(ip), db_port, api_port, kind};
}

// The agent is left without a repaint context, and the test of `get_members` below depends on
// that.
struct Members : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<StrovelCluster> cluster = std::make_shared<StrovelCluster>(
        NodeHeader({13, 1, 0, NodeType::Cluster}, "strovel", "", net::make_address("agent", 7000), agent));

    // The oid fills the first and third parts of the node id, and 13 is the first part of the
    // cluster's own id.
    std::shared_ptr<Counting> child(std::uint64_t oid, std::string host, std::uint16_t port, std::string name = "i") {
        return std::make_shared<Counting>(
            NodeHeader({oid, 13, oid, NodeType::Instance}, std::move(name), "", net::make_address(host, port), agent));
    }
    // Placed under the cluster without linking, as the tree builder once did.
    void place(const NodeRef& c) { cluster->header_mut().children.push_back(c); }

    // The update's standard output lines.
    std::string update(const StrovelMapParsed& map) {
        ::testing::internal::CaptureStdout();
        // gtest allows one capture of the standard output at a time, so it is opened and closed
        // around this single call.
        strovel_update_members(*cluster, map);
        return ::testing::internal::GetCapturedStdout();
    }
    // Keys in container order, repeated ones included. `ids` walks in the same order, so the two
    // lists can be compared place by place.
    std::vector<std::uint64_t> keys() const {
        std::vector<std::uint64_t> out;
        for (const auto& [key, m] : cluster->members) out.push_back(key);
        return out;
    }
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> out;
        for (const auto& [key, m] : cluster->members) out.push_back(m.id);
        return out;
    }
};

// The leading 2 is the id of the leader, so B leads.
const StrovelMapParsed kTwo{2, {{"1", node(1, "A")}, {"2", node(2, "B")}}};

TEST_F(Members, ExampleMapWithoutChildren) {
    // Values other than zero, so that the reset by the update can be seen.
    cluster->pool.current = 1;
    cluster->pool.attempts = 3;
    EXPECT_EQ(update(kTwo), "Leader Addr: SocketAddress { host: \"B\", port: 8080 }\n");
    EXPECT_EQ(keys(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(cluster->pool.ips, (std::vector<std::string>{"http://A:8080", "http://B:8080"}));
    EXPECT_EQ(cluster->pool.current, 0u);
    EXPECT_EQ(cluster->pool.attempts, 0u);
    EXPECT_EQ(cluster->leader, 2u);
    // Nothing was picked by hand, so the selection follows the leader.
    EXPECT_EQ(cluster->selected_node, 2u);
    // The cluster started at agent:7000. The update moves it to the leader's host and API port.
    EXPECT_EQ(*cluster->header().addr, (net::SocketAddress{"B", 8080}));
    EXPECT_EQ(cluster->members.find(1)->second.role, MemberRole::Replica);
    EXPECT_EQ(cluster->members.find(2)->second.role, MemberRole::Leader);
    // Without a child, the node id is built from the member's own id, in the same shape that
    // `child` gives to a real instance.
    EXPECT_EQ(cluster->members.find(1)->second.node_id, (NodeId{1, 13, 1, NodeType::Instance}));
}

TEST_F(Members, ChildAtAMembersAddressGivesItsKeyAndLink) {
    auto seven = child(7, "A", 5432);
    place(seven);
    update(kTwo);
    // Member 1 is at A:5432, where child 7 sits, and takes key 7. Member 2 has no child and keeps
    // its id as the key.
    EXPECT_EQ(keys(), (std::vector<std::uint64_t>{2, 7}));
    const StrovelMember& one = cluster->members.find(7)->second;
    EXPECT_EQ(one.id, 1u);
    EXPECT_EQ(one.node_id, seven->id());
    EXPECT_EQ(one.instance.lock(), seven);
    // The pool follows the keys and not the ids: B has key 2 and so comes before A with key 7.
    EXPECT_EQ(cluster->pool.ips.front(), "http://B:8080");
}

// The oids cross the ids on purpose: member 1 at A gets key 2 and member 2 at B gets key 5. With
// leader id 1, `cluster->leader` must be 2, the key of member 1. Looking the id up as a key would
// find nothing, and taking key 2 for id 2 would name the wrong member.
TEST_F(Members, LeaderKeyIsTheLeadersMatchedOid) {
    place(child(2, "A", 5432));
    place(child(5, "B", 5432));
    const StrovelMapParsed map{1, {{"1", node(1, "A")}, {"2", node(2, "B")}}};
    EXPECT_EQ(update(map), "Leader Addr: SocketAddress { host: \"A\", port: 8080 }\n");
    EXPECT_EQ(keys(), (std::vector<std::uint64_t>{2, 5}));
    EXPECT_EQ(cluster->leader, 2u);
    EXPECT_EQ(cluster->members.find(2)->second.role, MemberRole::Leader);
    EXPECT_EQ(cluster->members.find(5)->second.role, MemberRole::Replica);
    EXPECT_EQ(leader_member(*cluster), &cluster->members.find(2)->second);
}

TEST_F(Members, MembersSharingAKeyAreAllKeptInMapOrder) {
    // Member 1 matches the child of oid 7 by address; member 7 is unmatched
    // and keyed by its id, the same key.
    auto seven = child(7, "A", 5432);
    place(seven);
    const StrovelMapParsed map{1, {{"1", node(1, "A")}, {"7", node(7, "C", 5433, 8081)}}};
    update(map);
    EXPECT_EQ(keys(), (std::vector<std::uint64_t>{7, 7}));
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 7}));
    EXPECT_EQ(cluster->pool.ips, (std::vector<std::string>{"http://A:8080", "http://C:8081"}));
    EXPECT_EQ(*seven->header().addr, (net::SocketAddress{"A", 5432})) << "the child keeps its address";
    // Equal keys stay in the order of insertion, so the first of the run is member 1, which
    // matched by address.
    auto run = cluster->members.equal_range(7);
    EXPECT_EQ(run.first->second.instance.lock(), seven);
    EXPECT_TRUE(std::next(run.first)->second.instance.expired()) << "the id-keyed member does not take the child";
    EXPECT_EQ(*cluster->header().addr, (net::SocketAddress{"A", 8080})) << "the leader is the member with id 1";

    // Two members at one address match one child: both stay, one address each.
    cluster->header_mut().children.clear();
    auto three = child(3, "D", 5432);
    place(three);
    // Both members sit at D:5432 and get key 3 from the same child, but their API ports differ,
    // which gives two pool addresses.
    update(StrovelMapParsed{4, {{"4", node(4, "D", 5432, 9001)}, {"5", node(5, "D", 5432, 9002)}}});
    EXPECT_EQ(keys(), (std::vector<std::uint64_t>{3, 3}));
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{4, 5}));
    EXPECT_EQ(cluster->pool.ips.size(), 2u);
    EXPECT_EQ(cluster->members.begin()->second.instance.lock(), three);
    // With both keys equal, only the id 4 can tell which member leads, and it gives port 9001.
    EXPECT_EQ(*cluster->header().addr, (net::SocketAddress{"D", 9001}));
}

TEST_F(Members, AddedChildLinksToTheMemberOfItsOid) {
    update(kTwo);
    auto two = child(2, "elsewhere", 1, "b");
    auto nine = child(9, "elsewhere", 1, "a");
    // A child that arrives after the map is matched by its oid, not by its address: child 2 is
    // linked to member 2 and takes over B:5432 in place of its own address.
    cluster->add_child(two);
    cluster->add_child(nine);
    EXPECT_EQ(*two->header().addr, (net::SocketAddress{"B", 5432}));
    EXPECT_EQ(cluster->members.find(2)->second.instance.lock(), two);
    EXPECT_EQ(*nine->header().addr, (net::SocketAddress{"elsewhere", 1})) << "no member has its oid";
    EXPECT_EQ(cluster->children(), (NodeList{nine, two})) << "sorted by name";
}

TEST_F(Members, LeaderOutsideTheMapLeavesTheAddress) {
    // Leader 9 is not in the map, so no leader line is printed. The id is still stored, although
    // no member stands for it.
    EXPECT_EQ(update(StrovelMapParsed{9, {{"1", node(1, "A")}}}), "");
    EXPECT_EQ(*cluster->header().addr, (net::SocketAddress{"agent", 7000}));
    EXPECT_EQ(cluster->leader, 9u);
    EXPECT_EQ(leader_member(*cluster), nullptr);

    // A child whose oid is the missing leader's id does not make its member the leader.
    place(child(9, "A", 5432));
    // Child 9 sits at A:5432, so member 1 now has key 9, the same number as the missing leader's
    // id. `leader_member` must still give null, which a comparison of keys alone would miss.
    EXPECT_EQ(update(StrovelMapParsed{9, {{"1", node(1, "A")}}}), "");
    EXPECT_EQ(keys(), (std::vector<std::uint64_t>{9}));
    EXPECT_EQ(leader_member(*cluster), nullptr);

    // An empty map empties the members and the pool and leaves nothing over from the map before.
    update(StrovelMapParsed{1, {}});
    EXPECT_TRUE(cluster->members.empty());
    EXPECT_TRUE(cluster->pool.ips.empty());
}

TEST_F(Members, UpdateKeepsThePickWhileTheMapListsIt) {
    update(kTwo);
    EXPECT_FALSE(cluster->selection_picked);
    cluster->selected_node = 1;
    // A pick consists of the selected node together with this flag. The number alone does not
    // survive an update, as the end of the test shows.
    cluster->selection_picked = true;
    update(kTwo);
    EXPECT_EQ(cluster->selected_node, 1u) << "the operator's pick stays";
    update(StrovelMapParsed{2, {{"2", node(2, "B")}}});
    EXPECT_EQ(cluster->selected_node, 2u) << "a pick no longer listed gives way to the leader";
    EXPECT_FALSE(cluster->selection_picked);
    cluster->selected_node = 1;  // set by the update, not picked
    // Node 1 is in this map, yet the selection goes to the leader because the flag is not set.
    // With the flag, the same map kept node 1 above.
    update(kTwo);
    EXPECT_EQ(cluster->selected_node, 2u);
}

TEST_F(Members, GetMembersWithoutRepaintContextSendsNothing) {
    update(kTwo);
    testing::LogCapture log("warn");
    get_members(*cluster);
    // The members are emptied even though nothing is asked. The pool has to stay, as it holds the
    // addresses for a later request.
    EXPECT_TRUE(cluster->members.empty());
    EXPECT_FALSE(cluster->map_request);
    EXPECT_EQ(cluster->pool.ips.size(), 2u) << "the pool stays";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               R"(velk::tree::cluster::strovel ConnPool { ips: ["http://A:8080", "http://B:8080"], )"
                               R"(current: 0, attempts: 0 })"}));
}

TEST_F(Members, DebugTextEndsWithTheConfig) {
    // The values are given in the order of the fields, which is also the order in the expected
    // text.
    cluster->config = Config{"10s", "1s", "2s", "500ms", 3, true, "5s", false, 2};
    const std::string text = cluster->debug_text();
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(text.rfind(R"(NodeHeader { node_id: )", 0), 0u) << text;
    EXPECT_NE(text.find(R"(name: "strovel", )"), std::string::npos) << text;
    EXPECT_NE(text.find("addr: agent:7000, "), std::string::npos) << text;
    const std::string config =
        R"(Config { node_timeout: "10s", pre_voting_timeout: "1s", leader_voting_timeout: "2s", )"
        R"(heartbeat_interval: "500ms", replication_factor: 3, quorum_replication: true, )"
        R"(replication_retry_interval: "5s", autoremove_enabled: false, autoremove_minimum: 2 })";
    // Keeps the subtraction below from wrapping round: the text must be longer than the
    // configuration by at least the line break before it.
    ASSERT_GT(text.size(), config.size());
    EXPECT_EQ(text.substr(text.size() - config.size() - 1), "\n" + config) << text;
}

}  // namespace
}  // namespace velk::tree::cluster::strovel
