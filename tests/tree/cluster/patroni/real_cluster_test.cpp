// The Patroni page against a real three-member cluster on loopback, started
// by tests/e2e/patroni_cluster.sh, which names the cluster's directory in
// VELK_PATRONI_CLUSTER. Skipped when the variable is not set.
#include "tree/cluster/patroni/patroni_cluster.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/repaint_counter.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/parse/load.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace velk::tree::cluster::patroni {
namespace {

using namespace std::chrono_literals;

struct RealCluster : ::testing::Test {
    std::string dir;
    test::GuiHarness gui;
    test::RepaintCounter repaints;
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::shared_ptr<PatroniCluster> node;
    std::map<std::uint16_t, NodeRef> instances;  // by port

    void SetUp() override {
        const char* env = std::getenv("VELK_PATRONI_CLUSTER");
        // An empty variable counts as unset. GTEST_SKIP returns from here, and gtest then leaves
        // out the test body, so `dir` is not used while empty.
        if (!env || !*env) GTEST_SKIP() << "no real cluster: run through tests/e2e/patroni_cluster.sh";
        dir = env;
        agent->repaint_ctx = repaints.context();
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->ticket = "e2e-ticket";
        // The fixture has to describe the cluster that the script starts: the test looks its
        // instances up by the ports 5441 to 5443.
        server.on_preset("node-tree", {200, "OK", test::read_fixture("patroni/real_cluster_tree.json")});
    }

    // The tree as the console loads it: "node-tree" from the agent, built
    // when its reply is taken.
    void load_tree() {
        tree.request_tree();
        const auto until = std::chrono::steady_clock::now() + 10s;
        // A filled `tree_request` means that the reply has not been taken yet. The deadline turns
        // a lost reply into the failure below instead of a hang.
        while (tree.tree_request && std::chrono::steady_clock::now() < until) {
            parse::take_tree_reply(tree);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(tree.tree_request) << "no node-tree reply";
        ASSERT_FALSE(tree.tree_error) << *tree.tree_error;
        // One pass finds the cluster and the instances. Instances with the same port would
        // overwrite one another in the map, and the size check after the loop would then come out
        // short.
        for (const auto& [id, n] : tree.node_index) {
            if (auto cluster = std::dynamic_pointer_cast<PatroniCluster>(n)) node = cluster;
            if (n->id().ty == NodeType::Instance && n->addr()) instances[n->addr()->port] = n;
        }
        ASSERT_TRUE(node) << "the tree holds the Patroni cluster";
        ASSERT_EQ(instances.size(), 3u);
    }

    std::string page() {
        std::string text;
        gui.frame([&] {
            ImGui::SetNextWindowSize({1600, 1200});
            ui::Window window("##center");
            text = test::capture_text([&] { node->show_panel(tree, info_rows::english()); });
        });
        return text;
    }
    // An empty member list counts as unsettled: without members there is no status request to wait
    // for, and the page would seem finished too early. A status request that has failed is no
    // longer pending and does not hold up the wait.
    bool settled() {
        if (node->config_request || node->cluster_request || node->members.empty()) return false;
        bool waiting = false;
        node->members.for_each([&](PatroniMember& m) {
            if (request_state(m.status_request) == RequestState::Pending) waiting = true;
        });
        return !waiting;
    }
    // Frames until the page has taken every reply, at most 20 s.
    std::string settle() {
        const auto until = std::chrono::steady_clock::now() + 20s;
        std::string text;
        while (std::chrono::steady_clock::now() < until) {
            text = page();
            // One more frame is drawn, so the returned text comes wholly from after the last reply
            // was taken.
            if (settled()) return page();
            std::this_thread::sleep_for(2ms);
        }
        // ADD_FAILURE is used because the fatal ASSERT macros need a function that returns void.
        ADD_FAILURE() << "the page did not take all replies in 20 s";
        return text;
    }
    void ctl(const std::string& args) {
        // The quotes keep a directory with spaces in one piece. `args` stays unquoted so that the
        // shell splits "stop-pg m2" into a command and its argument.
        const std::string command = fmt::format("'{}/ctl' {}", dir, args);
        // A fatal assertion leaves just this function, which is why callers wrap `ctl` in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The result points into `node->members`, or is null when no member has the port. Look it up
    // again after a refresh, since the list may have been filled anew.
    const PatroniMember* at_port(std::uint16_t port) {
        const PatroniMember* found = nullptr;
        node->members.for_each([&](PatroniMember& m) {
            if (m.port == port) found = &m;
        });
        return found;
    }
};

TEST_F(RealCluster, PageShowsConfigMembersAndStatusesAndAStoppedReplica) {
    ASSERT_NO_FATAL_FAILURE(load_tree());
    tree.select_node(node);
    std::string text = settle();

    ASSERT_TRUE(node->config);
    EXPECT_NE(text.find("max_connections 100"), std::string::npos) << text;
    EXPECT_EQ(node->members.by_instance.size(), 3u) << text;
    EXPECT_TRUE(node->members.unmatched.empty());
    int leaders = 0;
    std::uint16_t replica_port = 0;
    std::string replica_name;
    for (std::uint16_t port : {5441, 5442, 5443}) {
        const PatroniMember* m = at_port(port);
        ASSERT_NE(m, nullptr) << port;
        EXPECT_EQ(m->instance.lock(), instances[port]) << m->name << " links its instance";
        EXPECT_TRUE(m->status) << m->name << " has a status block";
        // The missing status was already reported by the EXPECT above, which does not stop the
        // test, so the dereference needs its own guard.
        if (m->status) {
            EXPECT_EQ(m->status->patroni.scope, "velk-e2e");
        }
        EXPECT_NE(text.find(fmt::format("| {} | {} | running |", m->name, m->role == MemberRole::Leader ? "L" : "R")),
                  std::string::npos)
            << text;
        if (m->role == MemberRole::Leader) ++leaders;
        // Port 0 stands for "none chosen yet", so the first replica in port order is the one to be
        // stopped later.
        if (m->role == MemberRole::Replica && !replica_port) {
            replica_port = port;
            replica_name = m->name;
        }
    }
    EXPECT_EQ(leaders, 1);
    ASSERT_TRUE(node->leader);
    // Copied by value, because the refreshes below may write `node->leader` again.
    const std::uint64_t leader = *node->leader;
    ASSERT_NE(replica_port, 0);

    // Paused, Patroni leaves a stopped PostgreSQL stopped: the member stays
    // in the list without a position.
    ASSERT_NO_FATAL_FAILURE(ctl("pause"));
    ASSERT_NO_FATAL_FAILURE(ctl("stop-pg " + replica_name));
    // The limit is tested between rounds only. A round can itself spend up to 20 s in `settle`, so
    // the loop may end later than 60 s.
    const auto until = std::chrono::steady_clock::now() + 60s;
    const PatroniMember* stopped = nullptr;
    while (std::chrono::steady_clock::now() < until) {
        node->refresh();
        text = settle();
        stopped = at_port(replica_port);
        // The member list and the member's own status are asked apart and
        // may tell two moments: the row is what counts.
        if (stopped && stopped->state == "stopped" && stopped->lag == "unknown") break;
        // A member busy with an earlier start may start PostgreSQL once more
        // before it sees the pause: stop it again.
        ASSERT_NO_FATAL_FAILURE(ctl("stop-pg " + replica_name));
        std::this_thread::sleep_for(500ms);
    }
    // The loop also ends by timeout, so the wanted state is not certain here. The checks below
    // repeat it, with the last page text as the message.
    ASSERT_NE(stopped, nullptr) << text;
    EXPECT_EQ(stopped->lag, "unknown") << text;
    // A stopped member must still be linked to its instance and not move to the unmatched ones.
    EXPECT_EQ(node->members.by_instance.size(), 3u) << text;
    EXPECT_NE(text.find(fmt::format("| {} | R | stopped | unknown |", replica_name)), std::string::npos) << text;
    ASSERT_TRUE(node->leader) << "the leader is kept";
    EXPECT_EQ(*node->leader, leader);
    node->members.for_each([&](PatroniMember& m) { EXPECT_TRUE(m.status) << m.name << " has a status block"; });
}

}  // namespace
}  // namespace velk::tree::cluster::patroni
