/*
 * Drives the new, move, delete, update and status requests of tree nodes against a local test
 * agent and compares the bodies it receives. The fixture points one Agent at the server's port and
 * builds a group with oid 4 and a host with oid 12 under it. A body is found by its arrival index,
 * so the tests wait for one request before they send the next. New, move and delete leave entries
 * in the agent's pending_actions, while an update is tracked in the node's own header.
 */
#include "tree/group/group.h"
#include "tree/host/host.h"
#include "tree/node.h"
#include "tree/tree.h"

#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::tree {
namespace {

// Adds nothing to Node, so an update sent from it shows the base class's info text, "{}".
class Plain : public Node {
public:
    explicit Plain(NodeHeader h) : Node(std::move(h)) {}
};

// Host and port here come from the agent's host and kvb_port (6000), not from the server's port or
// the addresses in the node headers.
constexpr std::string_view kConn = R"({"host":"127.0.0.1","port":6000,"dbname":"velk","user":"velk"})";
// An identity travels as JSON text inside a JSON string, so the outer quotes and the backslashes
// are part of the expected body.
constexpr std::string_view kGroup4 = R"("{\"oid\":4,\"parent_oid\":1,\"instance_oid\":0,\"ty\":\"group\"}")";
constexpr std::string_view kHost12 = R"("{\"oid\":12,\"parent_oid\":4,\"instance_oid\":0,\"ty\":\"host\"}")";
constexpr std::string_view kRoot = R"("{\"oid\":0,\"parent_oid\":0,\"instance_oid\":0,\"ty\":\"root\"}")";

struct EditRequests : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<group::Group> group;
    std::shared_ptr<host::Host> host;

    // The header addresses differ from the agent's on purpose: a request that used them would miss
    // the server or show another host.
    EditRequests() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->kvb_port = 6000;
        group = std::make_shared<group::Group>(
            NodeHeader({4, 1, 0, NodeType::Group}, "g", "", net::make_address("other", 1), agent),
            agent::make_cell<NodeType>(NodeType::Host));
        host = std::make_shared<host::Host>(
            NodeHeader({12, 4, 0, NodeType::Host}, "db1", "main", net::make_address("header-cell", 1), agent),
            host::HostInfo{"db1.example", 8080, "linux"});
    }
    // Waits for at + 1 requests, then returns the one at that index. If they do not arrive, the
    // expectation fails and an empty string comes back instead of an out-of-range read.
    std::string body(std::size_t at) {
        EXPECT_TRUE(server.wait_for_requests(at + 1));
        const auto requests = server.requests();
        return at < requests.size() ? requests[at].body : std::string();
    }
};

TEST_F(EditRequests, NewMoveAndDeleteSendIdentitiesAsJsonTextAndQueueBehindEarlierOnes) {
    group->request_new(NodeType::Host);
    EXPECT_EQ(body(0), std::string(R"({"name":"node-tree-new","conn_str":)") + std::string(kConn) +
                           R"(,"params":{"ty":"host","parent":)" + std::string(kGroup4) + "}}");
    host->request_move({4, 1, 0, NodeType::Group}, kRootId);
    EXPECT_EQ(body(1), std::string(R"({"name":"node-tree-move","conn_str":)") + std::string(kConn) +
                           R"(,"params":{"current":)" + std::string(kHost12) + R"(,"old_parent":)" +
                           std::string(kGroup4) + R"(,"new_parent":)" + std::string(kRoot) + "}}");
    host->request_del({4, 1, 0, NodeType::Group});
    EXPECT_EQ(body(2), std::string(R"({"name":"node-tree-del","conn_str":)") + std::string(kConn) +
                           R"(,"params":{"current":)" + std::string(kHost12) + R"(,"parent":)" +
                           std::string(kGroup4) + "}}");
    // Nothing polls the agent in this test, so the three actions stay queued in the order of the
    // calls.
    ASSERT_EQ(agent->pending_actions.size(), 3u);
    EXPECT_EQ(agent->pending_actions[0].name, "node-tree-new");
    EXPECT_EQ(agent->pending_actions[2].name, "node-tree-del");
}

TEST_F(EditRequests, UpdateSendsWhatIsShownAndOnlyTheLastWaits) {
    auto plain = std::make_shared<Plain>(
        NodeHeader({7, 4, 0, NodeType::Database}, "d", "c", net::make_address(), agent));
    plain->request_update();
    EXPECT_NE(body(0).find(R"("name":"d","comment":"c","info":"{}"})"), std::string::npos) << body(0);

    // Neither change is saved first: the update has to send the edited name and dns_name, with the
    // comment, port and os as they were.
    host->header_mut().set_name("db1-renamed");
    host->info.edit().dns_name = "db2.example";
    host->request_update();
    EXPECT_EQ(body(1), std::string(R"({"name":"node-tree-upd","conn_str":)") + std::string(kConn) +
                           R"(,"params":{"current":)" + std::string(kHost12) +
                           R"(,"name":"db1-renamed","comment":"main","info":"{\"dns_name\":\"db2.example\",\"port\":8080,\"os\":\"linux\"}"}})");
    ASSERT_TRUE(host->header().promise_update_info);
    host->request_update();
    // Plain's update and the two from the host make three requests, so a second update is sent
    // even while the first is unanswered.
    ASSERT_TRUE(server.wait_for_requests(3));
    EXPECT_TRUE(agent->pending_actions.empty()) << "an update waits in the header, not with the actions";
}

TEST_F(EditRequests, HostStatusAsksTheHostsOwnCellAndNothingWithoutADnsName) {
    *host->own_addr = net::SocketAddress{"127.0.0.1", 8080};
    *host->header_mut().addr = net::SocketAddress{"localhost", 8080};
    // The two cells name different hosts, so the key in status_requests tells which one was asked.
    host->request_status();
    EXPECT_TRUE(agent->status_requests.contains("127.0.0.1"));
    EXPECT_FALSE(agent->status_requests.contains("localhost"));

    auto unnamed = std::make_shared<host::Host>(
        NodeHeader({13, 4, 0, NodeType::Host}, "NEW NODE", "", net::make_address("localhost", 1), agent),
        host::HostInfo{});
    // An empty HostInfo has no dns_name. The header address is filled in and still does not count,
    // so the one entry is the first host's.
    unnamed->request_status();
    EXPECT_EQ(agent->status_requests.size(), 1u);
}

}  // namespace
}  // namespace velk::tree
