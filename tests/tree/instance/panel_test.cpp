// The instance panel's model: tabs and their requests, server commands and
// their replies, cluster membership actions, the settings' edit copy.
#include "tree/instance/control.h"
#include "tree/instance/membership.h"
#include "tree/instance/panel.h"

#include "agent/decode.h"
#include "json/writer.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace velk::tree::instance {
namespace {

using testing::answered;
using testing::http_reply;

// Calls the model functions directly, with no drawing. The settings agent and the instance share
// one address here, so commands and tree actions both reach `server`; the cluster test moves the
// instance away to tell them apart.
struct InstancePanel : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst;

    InstancePanel() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->ticket = "t1";
        // Both parents are left empty: these tests need only the instance's own settings and
        // address.
        inst = std::make_shared<Instance>(
            NodeHeader({7, 3, 7, NodeType::Instance}, "i", "", net::make_address("127.0.0.1", 5432), agent),
            InstanceInfo{"/b", "/data", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
        inst->own_addr->host = "127.0.0.1";
    }
    // No reply may still be on its way when the process ends.
    ~InstancePanel() override {
        const auto wait = [](auto& field) {
            if (field) test::wait_for_reply(*field);
        };
        wait(inst->command_request);
        wait(inst->db_request);
        wait(inst->role_request);
        wait(inst->config->request);
        wait(inst->hba->request);
        for (auto& action : agent->pending_actions) test::wait_for_reply(action);
    }
    // Waits first, then lists the names sorted, as requests sent together may arrive in any order.
    // A wait that fails is reported but does not stop the test, so the comparison still shows what
    // did arrive.
    std::vector<std::string> presets(std::size_t count) {
        EXPECT_TRUE(server.wait_for_requests(count));
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.preset);
        std::ranges::sort(out);
        return out;
    }
    // Gives the first match, or an empty string if there is none. It does not wait, so presets()
    // is called before it to be sure that the request has arrived.
    std::string body_of(std::string_view preset) {
        for (const auto& r : server.requests())
            if (r.preset == preset) return r.body;
        return {};
    }
};

TEST(InstanceTabs, MetricsShowOnlyWhenUsedAndBeforeCache) {
    EXPECT_EQ(shown_tabs(false).size(), 8u);
    const auto all = shown_tabs(true);
    ASSERT_EQ(all.size(), 9u);
    // Indexes count from zero: Metrics takes place 7, which pushes Cache from 7 to 8.
    EXPECT_EQ(all[7], InstanceTab::Metrics);
    EXPECT_EQ(all[8], InstanceTab::Cache);
    EXPECT_TRUE(std::ranges::find(shown_tabs(false), InstanceTab::Metrics) == shown_tabs(false).end());
}

TEST_F(InstancePanel, TabClicksSendTheirRequestsAndInfoRefreshes) {
    // Sql and Space send nothing, so the three requests awaited below come from the two Config
    // selections and the one of Hba.
    select_tab(*inst, InstanceTab::Sql);
    select_tab(*inst, InstanceTab::Space);
    select_tab(*inst, InstanceTab::Config);
    select_tab(*inst, InstanceTab::Config);  // the selected tab sends again
    select_tab(*inst, InstanceTab::Hba);
    EXPECT_EQ(presets(3), (std::vector<std::string>{"common-settings", "common-settings", "hba-settings"}));
    server.clear_requests();
    select_tab(*inst, InstanceTab::Info);
    EXPECT_EQ(inst->tab, InstanceTab::Info);
    EXPECT_EQ(presets(3), (std::vector<std::string>{"db-list", "kvb-status", "role-list"}));
    EXPECT_EQ(body_of("kvb-status"), R"({"name":"kvb-status","params":{"pgdata":"/data"},"ticket":"t1"})");
}

TEST_F(InstancePanel, ARefreshLeavesAnUntakenCommandAlone) {
    run_instance_command(*inst, "kvb-restart");
    // Makes sure that the restart has gone out. Nothing polls here, so its reply stays untaken and
    // command_request keeps holding it.
    EXPECT_EQ(presets(1), (std::vector<std::string>{"kvb-restart"}));
    // A refresh normally puts a status command into command_request. It must hold back here, or
    // the restart's result would be lost.
    inst->refresh();
    EXPECT_EQ(inst->command_request->name, "kvb-restart") << "the restart's outcome is not replaced unseen";
    inst->command_request->error = "500";  // taken and failed: the next refresh may replace it
    inst->refresh();
    EXPECT_EQ(inst->command_request->name, "kvb-status");
}

TEST_F(InstancePanel, CommandBodiesHaveNoConnectionBlockAndNoTicketWhenEmpty) {
    agent->ticket.clear();
    // command_preset turns a button's key into the preset's name, here "stop" into "kvb-stop".
    run_instance_command(*inst, command_preset("stop"));
    // Called only to wait for the request; the list it returns is not needed.
    presets(1);
    EXPECT_EQ(body_of("kvb-stop"), R"({"name":"kvb-stop","params":{"pgdata":"/data"}})");
}

TEST(CommandReply, Outcomes) {
    struct Case {
        std::string body;
        std::string output;
        // Empty means that the command is not marked as failed, which is also the case for a reply
        // that could not be read.
        std::optional<std::string> error;
    };
    // A result code counts only as a whole number that fits a signed 64-bit integer. So 0.5 and
    // 9223372036854775808, one above the largest, are handled like a missing code. A code other
    // than zero is a failure even without output, which leaves "1: " with nothing after it.
    const Case cases[] = {
        {R"({"result_code":0,"output":"running"})", "running", std::nullopt},
        {R"({"result_code":3,"output":"pg_ctl: no server running\n"})", "pg_ctl: no server running\n",
         "3: pg_ctl: no server running\n"},
        {R"({"result_code":1})", "", "1: "},
        {R"({"output":"x"})", "No result code", std::nullopt},
        {R"({"result_code":0.5,"output":"x"})", "No result code", std::nullopt},
        {R"({"result_code":9223372036854775808,"output":"x"})", "No result code", std::nullopt},
        {R"([0,"x"])", "No result code", std::nullopt},
    };
    for (const Case& c : cases) {
        const CommandOutcome got = decode_command_reply(c.body);
        EXPECT_EQ(got.output, c.output) << c.body;
        EXPECT_EQ(got.error, c.error) << c.body;
    }
    EXPECT_FALSE(decode_command_reply(R"({"result_code":0})").output.empty()) << "the reader's missing-field message";
    EXPECT_FALSE(decode_command_reply("not json").output.empty());
    // Unreadable text is explained in the output but sets no error, just like a missing code.
    EXPECT_FALSE(decode_command_reply("not json").error);
}

TEST_F(InstancePanel, PollKeepsFailuresAndTheEarlierOutput) {
    // Has to exist before the first poll, because the counts at the end cover the lines logged
    // during the whole test.
    testing::LogCapture logs("error");
    // Builds a request whose reply is already in, so one poll takes it without a server.
    inst->command_request = answered("kvb-status", http_reply(200, R"({"result_code":0,"output":"running\n"})"));
    EXPECT_EQ(poll_command(*inst).kind, CommandMark::None);
    EXPECT_FALSE(inst->command_request);
    EXPECT_EQ(inst->status_output, "running\n");
    EXPECT_EQ(inst->status_view->text(), "running\n");

    inst->command_request = answered("kvb-stop", http_reply(500, "boom", "Internal Server Error"));
    // The first poll takes the reply and reports the HTTP failure. After that only the stored
    // error is left, so later polls give the plain Failed mark.
    EXPECT_EQ(poll_command(*inst).kind, CommandMark::HttpFailed);
    EXPECT_EQ(poll_command(*inst).kind, CommandMark::Failed) << "kept until the next command";
    EXPECT_EQ(inst->status_output, "running\n");

    inst->command_request = answered("kvb-stop", http_reply(200, R"({"result_code":1,"output":"failed\n"})"));
    // A refusal arrives with HTTP 200, so it gives Failed at once, and unlike the HTTP failure it
    // replaces the status output.
    CommandMark mark = poll_command(*inst);
    EXPECT_EQ(mark.kind, CommandMark::Failed);
    EXPECT_EQ(mark.detail, "1: failed\n");
    ASSERT_TRUE(inst->command_request);
    EXPECT_EQ(inst->status_output, "failed\n");
    // Failed commands show in their mark alone: they add nothing to the agent's messages and leave
    // its ticket in place.
    EXPECT_TRUE(agent->messages.empty());
    EXPECT_EQ(agent->ticket, "t1");

    // The byte 0xff cannot occur in UTF-8. The reply is refused before its content is used, so the
    // output from the refusal before it stays.
    inst->command_request = answered("kvb-status", http_reply(200, "{\"output\":\"\xff\"}"));
    mark = poll_command(*inst);
    EXPECT_EQ(mark.kind, CommandMark::Failed);
    EXPECT_EQ(mark.detail, agent::kNotUtf8);
    EXPECT_EQ(inst->status_output, "failed\n");
    const auto lines = logs.lines();
    // The failed stop was polled twice but may be logged only once, when its reply was taken.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.find("kvb-stop -> get_os - 500") != std::string::npos; }), 1);
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.find("kvb-stop -> 1: failed") != std::string::npos; }), 1);
}

TEST(ClusterAction, ParamsAreJsonTextInStrings) {
    const NodeId instance{7, 3, 7, NodeType::Instance};
    const NodeId cluster{12, 1, 0, NodeType::Cluster};
    // Each value is quoted a second time: to_json gives JSON text, and json::quoted turns that
    // text into a string.
    EXPECT_EQ(cluster_action_params(instance, std::nullopt), "{\"instance\":" + json::quoted(instance.to_json()) + "}");
    // A cluster adds two keys, its whole id and a cluster_id that holds just the oid, 12 here.
    EXPECT_EQ(cluster_action_params(instance, cluster),
              "{\"instance\":" + json::quoted(instance.to_json()) + ",\"cluster\":" + json::quoted(cluster.to_json()) +
                  R"(,"cluster_id":"{\"oid\":12}"})");
}

TEST_F(InstancePanel, ClusterPicksGoToTheSettingsAgentAndARefusalClearsTheChoice) {
    // The instance on another address than the settings agent: a pick sent to
    // the instance's host is seen there.
    test::TestAgent instance_host{"127.0.0.2", server.port()};
    inst->own_addr->host = "127.0.0.2";
    const NodeId cluster{12, 1, 0, NodeType::Cluster};
    // Set by hand in place of the drop-down; the call below sends the action for it.
    inst->cluster_choice = cluster;
    set_instance_cluster(*inst, cluster);
    ASSERT_EQ(agent->pending_actions.size(), 1u);
    EXPECT_EQ(presets(1), (std::vector<std::string>{"node-tree-update-cluster"}));
    // A count of zero means something only once no transfer is open that could still reach the
    // other address.
    ASSERT_TRUE(test::wait_for_transfers_done());
    EXPECT_EQ(instance_host.request_count(), 0u);
    EXPECT_NE(body_of("node-tree-update-cluster").find(R"("conn_str":)"), std::string::npos);
    // The action is still in pending_actions, so the choice must survive this call.
    settle_cluster_choice(*inst);
    EXPECT_TRUE(inst->cluster_choice) << "still waiting for the agent";
    agent->pending_actions.clear();  // the tree-action poll took a refusal
    settle_cluster_choice(*inst);
    EXPECT_FALSE(inst->cluster_choice);
}

TEST_F(InstancePanel, LeavingEditModeDropsTheSettingsEdit) {
    inst->header_mut().info.start_edit();
    // edit() opens the copy and returns it, so the stored settings keep "/data".
    inst->instance_info.edit().pgdata = "/typed";
    // The header is still in edit mode, so this call must leave the typed path alone.
    drop_abandoned_edit(*inst);
    EXPECT_EQ(inst->instance_info.current().pgdata, "/typed");
    inst->header_mut().info.revert();
    drop_abandoned_edit(*inst);
    EXPECT_FALSE(inst->instance_info.is_editing());
    // With the copy gone, the written settings come from the stored values again and "/typed" has
    // left no trace.
    EXPECT_EQ(inst->info_json(), inst->instance_info.stored().to_json());
}

}  // namespace
}  // namespace velk::tree::instance
