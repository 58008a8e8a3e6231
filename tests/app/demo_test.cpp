// What `scripts/demo` serves, driven through the real console: every node of
// the demo tree and every tab of it is shown against the demo servers, and
// every request it sends must find a demo reply (agent replies with result
// code 0, REST replies with status 200) that the console reads without an
// error; the chat must answer. The demo binds fixed ports (the cluster
// members'), so this runs only as the ctest `demo.every_panel`, which sets
// VELK_DEMO_SERVERS and holds the lock of the tests that use those ports.
#include "app/app.h"
#include "app/chatbot/session.h"
#include "net/client.h"
#include "sql/requests.h"
#include "sql/response/response.h"
#include "support/demo_servers.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/settings_session.h"
#include "tree/cluster/patroni/patroni_cluster.h"
#include "tree/cluster/strovel/strovel_cluster.h"
#include "tree/host/host.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/database/space/database_space.h"
#include "tree/instance/instance.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "tree/instance/panel.h"
#include "tree/instance/role/role.h"
#include "tree/instance/space/space_tab.h"

#include <simdjson.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velk::app {
namespace {

using namespace std::chrono_literals;
using tree::NodeRef;
using tree::NodeType;

struct DemoEveryPanel : ::testing::Test {
    std::unique_ptr<test::DemoServers> servers;
    test::GuiHarness gui{{1600, 1000}};
    std::unique_ptr<App> app;
    net::RepaintContext repaint{[] {}};
    test::LogCapture log{"error"};

    void SetUp() override {
        if (!std::getenv("VELK_DEMO_SERVERS")) GTEST_SKIP() << "binds the demo's fixed ports: run as ctest demo.every_panel";
        servers = std::make_unique<test::DemoServers>(std::string(VELK_FIXTURE_DIR) + "/demo");
        app = std::make_unique<App>(create_app());
        app->file_dialog = std::make_unique<test::FakeFileDialog>();
        test::first_frame_with_settings(gui, *app, repaint, servers->settings_toml());
    }

    void frame() { gui.frame([&] { app->update(repaint); }); }

    // Frames until no transfer has been out for a few frames in a row (the
    // replies taken, and the requests they lead to answered too, also those
    // a view sends a frame after it took a reply); false after `limit`.
    bool settle(std::chrono::milliseconds limit = 20s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int quiet = 0;
        while (std::chrono::steady_clock::now() < until) {
            frame();
            if (net::Client::shared().in_flight() == 0) {
                if (++quiet >= 5) return true;
            } else {
                quiet = 0;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // The tree in navigator order, as far as it is built.
    std::vector<NodeRef> walk() const {
        std::vector<NodeRef> out;
        std::vector<NodeRef> stack{app->tree.root};
        while (!stack.empty()) {
            NodeRef node = stack.back();
            stack.pop_back();
            out.push_back(node);
            if (!node->owns_children()) continue;
            const tree::NodeList& children = node->children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        }
        return out;
    }

    NodeRef next_unvisited(const std::set<tree::NodeId>& visited) const {
        for (const NodeRef& node : walk())
            if (!visited.contains(node->id())) return node;
        return nullptr;
    }

    // A single query of the database's console, as the operator runs one:
    // its cursor opens with the column names, the first portion of rows
    // follows by itself, a fetch past the last row brings none, and the
    // close ends it.
    template <class Step>
    void run_single_query(tree::instance::database::Database& db, const std::string& where, const Step& step) {
        using sql::response::Stateful;
        sql::SqlPanel& console = db.sql;
        console.single_mode = true;
        console.is_command = false;
        console.query = "select datname, owner, encoding, size_mb from databases";
        sql::sql_open_cursor(console);
        step("single query");
        ASSERT_FALSE(console.responses.empty()) << where;
        sql::SqlResponse& entry = console.responses.back();
        ASSERT_TRUE(entry.result.is_output()) << where << ": " << entry.result.text;
        const sql::response::ResultTable& table = entry.table;
        EXPECT_EQ(table.headers, (std::vector<std::string>{"datname", "owner", "encoding", "size_mb"})) << where;
        EXPECT_FALSE(table.rows.empty()) << where;
        for (const std::vector<std::string>& row : table.rows)
            EXPECT_NE(row, table.headers) << where << ": the column names read as a row";
        const std::vector<std::vector<std::string>> first = table.rows;
        ASSERT_EQ(entry.stateful->kind, Stateful::Kind::Existing) << where;
        sql::response::sql_cursor_fetch(entry);
        step("fetch past the last row");
        EXPECT_EQ(table.rows, first) << where << ": a cursor sends each row once";
        sql::response::sql_cursor_close(entry);
        step("close");
        EXPECT_EQ(entry.stateful->kind, Stateful::Kind::Close) << where;
        console.responses.clear();
    }

    // The first listed metric charted over the default range, today's: the
    // demo's samples stand on the range's day, so the chart has them.
    template <class Step>
    void chart_first_metric(tree::instance::Instance& inst, const std::string& where, const Step& step) {
        tree::instance::MetricsPanel& panel = *inst.metrics;
        std::shared_ptr<tree::instance::metrics::MetricEntry> first;
        std::vector<const tree::instance::metrics::MetricGroup*> groups{&panel.metric_tree};
        while (!first && !groups.empty()) {
            const auto* group = groups.back();
            groups.pop_back();
            if (group->metric) first = group->metric;
            for (const auto& [name, child] : group->children) groups.push_back(&child);
        }
        ASSERT_NE(first, nullptr) << where << " lists a metric";
        tree::instance::metrics::request_metrics_data(panel, first, "");
        step("metric chart");
        ASSERT_FALSE(panel.charts.empty());
        const tree::instance::metrics::ChartEntry& chart = panel.charts.begin()->second;
        EXPECT_FALSE(chart.points.empty()) << where << " " << chart.label << " has samples";
        for (const auto& [at, value] : chart.points) {
            const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(at)};
            EXPECT_EQ(day, panel.range.to.date) << where << " " << chart.label << " sample on the range's day";
        }
        panel.charts.clear();
        panel.summary.clear();
    }

    // Every tab and sub-tab of the node, as their clicks choose them.
    void visit_tabs(const NodeRef& node, const std::string& where) {
        const auto step = [&](const std::string& what) { EXPECT_TRUE(settle()) << where << " " << what << " settles"; };
        if (auto host = std::dynamic_pointer_cast<tree::host::Host>(node)) {
            host->tab = tree::host::HostTab::Space;
            host->refresh();
            step("space");
            host->tab = tree::host::HostTab::Info;
        } else if (auto inst = std::dynamic_pointer_cast<tree::instance::Instance>(node)) {
            for (const auto tab : tree::instance::shown_tabs(inst->instance_info.stored().use_metrics)) {
                tree::instance::select_tab(*inst, tab);
                step("tab " + std::string(tree::instance::tab_key(tab)));
                if (tab == tree::instance::InstanceTab::Metrics) chart_first_metric(*inst, where, step);
                if (tab != tree::instance::InstanceTab::Space) continue;
                for (std::uint8_t sub : {1, 2, 0}) {
                    tree::instance::click_instance_space_tab(*inst, sub);
                    step("space sub-tab " + std::to_string(sub));
                }
            }
            tree::instance::select_tab(*inst, tree::instance::InstanceTab::Info);
            step("info");
        } else if (auto db = std::dynamic_pointer_cast<tree::instance::database::Database>(node)) {
            using tree::instance::database::DatabaseTab;
            namespace space = tree::instance::database::space;
            for (const DatabaseTab tab : {DatabaseTab::Sql, DatabaseTab::Space, DatabaseTab::Sessions,
                                          DatabaseTab::Plans, DatabaseTab::Profiling, DatabaseTab::Info}) {
                tree::instance::database::click_tab(*db, tab);
                step("tab " + std::to_string(static_cast<int>(tab)));
                if (tab == DatabaseTab::Sql) run_single_query(*db, where, step);
                if (tab != DatabaseTab::Space) continue;
                for (const space::SpaceTab sub : {space::SpaceTab::Bloating, space::SpaceTab::Freezing}) {
                    space::click_space_tab(*db, sub);
                    step("space sub-tab " + std::to_string(static_cast<int>(sub)));
                }
                space::click_space_tab(*db, space::SpaceTab::Bloating);
                space::click_bloat_view(db->space, space::BloatView::Indexes);
                step("index bloat");
                space::click_space_tab(*db, space::SpaceTab::Overview);
            }
        } else if (auto role = std::dynamic_pointer_cast<tree::instance::role::Role>(node)) {
            role->tab = tree::instance::role::RoleTab::Privileges;
            tree::instance::role::privileges::request_role_privs(role->role_privileges);
            step("privileges");
            role->tab = tree::instance::role::RoleTab::Info;
        } else if (auto strovel = std::dynamic_pointer_cast<tree::cluster::strovel::StrovelCluster>(node)) {
            // The bottom panel's reads of the leader.
            tree::cluster::strovel::strovel_get_logs(*strovel);
            step("logs");
            for (const char* path : {"db-config", "sql/readonly"}) {
                tree::cluster::strovel::strovel_get_node_rest(*strovel, path);
                step(path);
            }
        }
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "\n  " + line;
    return out;
}

TEST_F(DemoEveryPanel, EveryNodeAndTabIsAnsweredAndTheChatAnswers) {
    ASSERT_TRUE(settle()) << "login and tree";
    ASSERT_FALSE(app->agent->login_open) << "the demo logs in";
    ASSERT_FALSE(app->tree.root->children().empty()) << "the demo tree is shown";

    // Node by node in navigator order, as an operator would click and open
    // them: the opened rows build the children that come next.
    std::set<tree::NodeId> visited;
    std::map<NodeType, int> kinds;
    for (int round = 0; round < 5000; ++round) {
        NodeRef next = next_unvisited(visited);
        if (!next && *app->tree.view_kind == NodeType::Host) {
            // The clusters view lists the same groups with their clusters.
            *app->tree.view_kind = NodeType::Cluster;
            next = next_unvisited(visited);
        }
        if (!next) break;
        visited.insert(next->id());
        ++kinds[next->id().ty];
        const std::string where = next->label() + " (oid " + std::to_string(next->oid()) + ")";
        app->tree.select_node(next);
        next->header_mut().opened = true;
        next->refresh();
        EXPECT_TRUE(settle()) << where << " settles";
        visit_tabs(next, where);
    }
    for (const NodeType kind : {NodeType::Group, NodeType::Host, NodeType::Cluster, NodeType::Instance,
                                NodeType::Database, NodeType::Role, NodeType::Schema, NodeType::Table,
                                NodeType::View, NodeType::Index})
        EXPECT_GT(kinds[kind], 0) << "a node of kind " << static_cast<int>(kind) << " was shown";

    EXPECT_TRUE(servers->misses().empty()) << "requests the demo does not answer:" << joined(servers->misses());
    EXPECT_TRUE(log.lines().empty()) << "errors the console logged:" << joined(log.lines());

    std::set<std::string> reached;
    for (const test::DemoServers::Answered& a : servers->answered()) {
        reached.insert(a.what.substr(0, a.what.find(' ')));
        if (!a.from_agent) {
            reached.insert(a.what);
            continue;
        }
        simdjson::dom::parser parser;
        std::int64_t code = -1;
        EXPECT_FALSE(parser.parse(a.body)["result_code"].get_int64().get(code)) << a.what;
        EXPECT_EQ(code, 0) << a.what;
    }
    for (const std::string& address : servers->agent_addresses())
        EXPECT_TRUE(reached.contains(address + ":" + std::to_string(servers->agent_port())))
            << "the agent of " << address << " was asked";
    for (const char* rest : {"127.0.0.1:8009 /config", "127.0.0.1:8009 /cluster", "127.0.0.1:8009 /status",
                             "127.0.0.1:8010 /status", "127.0.0.2:8008 /map", "127.0.0.2:8008 /info",
                             "127.0.0.2:8008 /logs", "127.0.0.2:8008 /db-config", "127.0.0.2:8008 /sql/readonly"})
        EXPECT_TRUE(reached.contains(rest)) << rest << " was asked";

    // The cluster pages hold what the members said: a leader and a lagging
    // replica, each with its own status; the strovel map and configuration.
    for (const NodeRef& node : walk()) {
        if (auto patroni = std::dynamic_pointer_cast<tree::cluster::patroni::PatroniCluster>(node)) {
            EXPECT_TRUE(patroni->config);
            EXPECT_EQ(patroni->members.by_instance.size(), 2u) << "both members link their instances";
            EXPECT_TRUE(patroni->leader);
            std::set<std::string> states;
            patroni->members.for_each([&](tree::cluster::patroni::PatroniMember& m) {
                EXPECT_TRUE(m.status) << m.name;
                states.insert(m.state + (m.lag ? " lag " + *m.lag : ""));
            });
            EXPECT_EQ(states, (std::set<std::string>{"running", "streaming lag 4194304"}));
        }
        if (auto strovel = std::dynamic_pointer_cast<tree::cluster::strovel::StrovelCluster>(node)) {
            EXPECT_EQ(strovel->members.size(), 2u);
            EXPECT_EQ(strovel->config.replication_factor, 2u);
            EXPECT_NE(strovel->output.find("readonly"), std::string::npos) << strovel->output;
        }
    }

    // The agent's version reads as the agent sent it: a text, not quoted.
    ASSERT_FALSE(app->agent->status_requests.empty());
    for (const auto& [host, status] : app->agent->status_requests) {
        EXPECT_FALSE(status.output.empty()) << host;
        EXPECT_EQ(status.output.find('"'), std::string::npos) << host << ": " << status.output;
    }

    // Each role's page holds that role's details: the memberships its own
    // "role-info" reply names are the ones the role list made its children
    // from, and only "postgres" is a superuser.
    int roles = 0;
    for (const NodeRef& node : walk()) {
        const auto role = std::dynamic_pointer_cast<tree::instance::role::Role>(node);
        if (!role) continue;
        ++roles;
        std::vector<std::uint64_t> children;
        for (const NodeRef& child : role->children()) children.push_back(child->oid());
        EXPECT_EQ(role->member_of, children) << role->name();
        EXPECT_EQ(role->is_super, role->name() == "postgres") << role->name();
        EXPECT_FALSE(role->info_request) << role->name() << " took its reply";
    }
    EXPECT_GT(roles, 1);

    // Each database's page holds that database's details: the settings its
    // "db-info" reply names are its own, and its owner is the one the
    // database list gave.
    std::map<std::uint64_t, std::uint64_t> owners;
    for (const test::DemoServers::Answered& a : servers->answered()) {
        if (!a.what.ends_with(" db-list")) continue;
        simdjson::dom::parser parser;
        simdjson::dom::array rows;
        ASSERT_FALSE(parser.parse(a.body)["output"].get_array().get(rows));
        for (simdjson::dom::element row : rows) owners[row["oid"].get_uint64().value()] = row["owner"].get_uint64().value();
        break;
    }
    int databases = 0;
    for (const NodeRef& node : walk()) {
        const auto db = std::dynamic_pointer_cast<tree::instance::database::Database>(node);
        if (!db) continue;
        ++databases;
        EXPECT_FALSE(db->info_request) << db->name() << " took its reply";
        EXPECT_EQ(db->stats.owner, owners[db->oid()]) << db->name();
        for (const tree::instance::role::SpecialSettings& setting : db->special_settings)
            EXPECT_EQ(setting.db_oid.value_or(db->oid()), db->oid()) << db->name();
    }
    EXPECT_GT(databases, 1);

    // The chat stand-in the settings name answers a question with SQL.
    agent::ChatState& chat = app->agent->chat;
    EXPECT_EQ(chat.settings.url, servers->chat_url());
    chat.input = "Which tables need a vacuum?";
    ASSERT_TRUE(chatbot::submit_question(net::Client::shared(), repaint, chat));
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!chat.finished() && std::chrono::steady_clock::now() < until) {
        chatbot::channel_step(chat, repaint);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(chat.finished()) << "the answer ends within 20 s";
    for (int i = 0; i < 10000; ++i) chatbot::channel_step(chat, repaint);
    ASSERT_FALSE(chat.history.empty());
    std::string code;
    std::string prose;
    for (const agent::AnswerSegment& segment : chat.history.back().answer) (segment.is_code ? code : prose) += segment.text;
    EXPECT_NE(code.find("FROM pg_stat_user_tables"), std::string::npos) << code;
    EXPECT_NE(prose.find("dead rows"), std::string::npos) << prose;
    EXPECT_EQ(servers->chat_requests(), 1u);
    EXPECT_TRUE(servers->misses().empty()) << joined(servers->misses());
}

}  // namespace
}  // namespace velk::app
