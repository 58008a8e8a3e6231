/*
 * Tests the Host node without drawing it: its address cell, its editable HostInfo record and its
 * child instances. Most of the work happens in poll_panel, which takes the custom_info text out of
 * the header and tries to read it as a HostInfo. If it reads, the stored record is replaced, the
 * edit copy is dropped, the host's own address is rewritten and its entry in agent->host_nodes
 * moves to the new name. The same call polls the instances and sums their space.
 */
#include "tree/host/host.h"

#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::tree::host {
namespace {

using testing::Counting;

struct Hosts : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    // The initializer calls make, which reads agent, so agent has to be declared before host.
    std::shared_ptr<Host> host = make("db1", 5432);

    // The header address and the record get the same name and port, so only comparing the handles
    // shows that the host has a separate cell.
    std::shared_ptr<Host> make(std::string dns, std::uint16_t port) {
        NodeHeader h({2, 1, 0, NodeType::Host}, "h", "", net::make_address(dns, port), agent);
        return std::make_shared<Host>(std::move(h), HostInfo{dns, port, "linux"});
    }
    // What a confirmed update leaves in the header.
    void confirm(const std::string& custom_info) { host->header_mut().info.stored_mut().custom_info = custom_info; }
};

TEST_F(Hosts, NewHostHasItsOwnCellAndAWhiteFigure) {
    EXPECT_NE(host->addr(), host->header().addr);
    EXPECT_EQ(*host->addr(), (net::SocketAddress{"db1", 5432}));
    EXPECT_EQ(host->header().space_chunk.color, space::kWhite);
    EXPECT_TRUE(host->header().space_chunk.visible);
    EXPECT_EQ(host->tab, HostTab::Info);
}

TEST_F(Hosts, InfoJsonWritesTheCurrentRecord) {
    auto blank = std::make_shared<Host>(NodeHeader(), HostInfo{});
    EXPECT_EQ(blank->info_json(), R"({"dns_name":"","port":0,"os":""})");
    // edit() starts a copy of the stored record. info_json writes that copy, which is why port and
    // os still have their stored values.
    host->info.edit().dns_name = "typed";
    EXPECT_EQ(host->info_json(), R"({"dns_name":"typed","port":5432,"os":"linux"})");
}

TEST_F(Hosts, CustomInfoIsAppliedOnlyWhenItReadsAsAHostRecord) {
    struct Case {
        const char* custom;
        std::optional<HostInfo> applied;
    };
    // Keys may come in any order, unknown ones are ignored, and agent_port stands for port, but
    // giving both fails. An array needs exactly three items. The port must be a whole number that
    // fits 16 bits, so 70000, -1, 80.5 and "80" are refused.
    const std::vector<Case> cases = {
        {R"({"dns_name":"db1","agent_port":8080,"os":"linux"})", HostInfo{"db1", 8080, "linux"}},
        {R"({"os":"bsd","port":1,"dns_name":"db1","x":[1]})", HostInfo{"db1", 1, "bsd"}},
        {R"(["db1",8080,"linux"])", HostInfo{"db1", 8080, "linux"}},
        {R"({"dns_name":"db1","port":8080,"agent_port":8081,"os":"linux"})", std::nullopt},
        {R"(["db1",8080])", std::nullopt},
        {R"(["db1",8080,"linux","x"])", std::nullopt},
        {R"({"dns_name":"db1","port":70000,"os":"l"})", std::nullopt},
        {R"({"dns_name":"db1","port":-1,"os":"l"})", std::nullopt},
        {R"({"dns_name":"db1","port":80.5,"os":"l"})", std::nullopt},
        {R"({"dns_name":"db1","port":"80","os":"l"})", std::nullopt},
        {R"({"dns_name":"db1","port":80})", std::nullopt},
        {R"("db1")", std::nullopt},
    };
    for (const Case& c : cases) {
        host = make("db0", 1);
        // The open edit gives both outcomes something to show: a record that is applied ends it, a
        // refused one leaves it open.
        host->info.edit().os = "typed";
        confirm(c.custom);
        host->poll_panel();
        // The text is consumed even when it does not read, so the next poll does not meet it
        // again.
        EXPECT_FALSE(host->header().info.stored().custom_info) << "taken either way: " << c.custom;
        if (c.applied) {
            EXPECT_EQ(host->info.stored(), *c.applied) << c.custom;
            EXPECT_FALSE(host->info.is_editing()) << c.custom;
            EXPECT_EQ(*host->addr(), (net::SocketAddress{c.applied->dns_name, c.applied->port})) << c.custom;
        } else {
            EXPECT_EQ(host->info.stored(), (HostInfo{"db0", 1, "linux"})) << c.custom;
            EXPECT_TRUE(host->info.is_editing()) << "the edit copy stays: " << c.custom;
            EXPECT_EQ(*host->addr(), (net::SocketAddress{"db0", 1})) << c.custom;
        }
    }
}

TEST_F(Hosts, RenameMovesTheRegistryEntryButNotTheHeaderCell) {
    (*agent->host_nodes)["db1"] = host;
    confirm(R"({"dns_name":"db2","port":8080,"os":"linux"})");
    host->poll_panel();
    EXPECT_EQ(agent->host_nodes->count("db1"), 0u);
    ASSERT_EQ(agent->host_nodes->count("db2"), 1u);
    EXPECT_EQ(agent->host_nodes->at("db2").lock(), host);
    EXPECT_EQ(*host->addr(), (net::SocketAddress{"db2", 8080}));
    // The move to db2 touched the host's own cell; the header's cell is a different one and keeps
    // the old name.
    EXPECT_EQ(host->header().addr->host, "db1");

    // Without an entry under the old name the record still changes and no entry appears.
    confirm(R"({"dns_name":"db3","port":1,"os":""})");
    // The registry is emptied before the poll, so the rename from db2 to db3 finds no entry to
    // move.
    agent->host_nodes->clear();
    host->poll_panel();
    EXPECT_EQ(host->info.stored().dns_name, "db3");
    EXPECT_TRUE(agent->host_nodes->empty());
}

TEST_F(Hosts, RevertedHeaderEditKeepsTheTypedRecord) {
    host->header_mut().info.start_edit();
    host->info.edit().dns_name = "typed";
    host->header_mut().info.revert();
    // No poll runs between the revert and this second edit, so nothing has dropped the typed copy
    // and it is still the current record.
    host->header_mut().info.start_edit();
    EXPECT_EQ(host->info.current().dns_name, "typed");
}

TEST_F(Hosts, RefreshAndPollReachEveryInstanceAndSumTheirSpace) {
    NodeHeader h1({3, 0, 3, NodeType::Instance}, "a", "", net::make_address(), agent);
    NodeHeader h2({4, 0, 4, NodeType::Instance}, "b", "", net::make_address(), agent);
    h1.space_chunk.size = 100;
    h2.space_chunk.size = 23;
    auto a = std::make_shared<Counting>(std::move(h1));
    auto b = std::make_shared<Counting>(std::move(h2));
    host->add_child(a);
    host->add_child(b);
    // One refresh and one poll of the host reach both instances, so each total is 2. The sizes 100
    // and 23 add up to children_size 123, while the host's own size stays 0.
    host->refresh();
    host->poll_panel();
    EXPECT_EQ(a->refreshes + b->refreshes, 2);
    EXPECT_EQ(a->polls + b->polls, 2);
    EXPECT_EQ(host->header().space_chunk.children_size, 123u);
    EXPECT_EQ(host->header().space_chunk.size, 0u);
}

}  // namespace
}  // namespace velk::tree::host
