// An instance against the test agent: the refresh's two list requests, the
// header's marks when a load fails, and a confirmed settings record.
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "tree/instance/role/role.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velk::tree::instance {
namespace {

constexpr NodeId kHost{3, 1, 0, NodeType::Host};
constexpr NodeId kInst{7, 3, 7, NodeType::Instance};

// The output is pasted in as raw JSON, not quoted, so it must already be a valid JSON value. A
// result_code of 0 marks success.
std::string list_reply(std::string_view output) { return R"({"result_code":0,"output":)" + std::string(output) + "}"; }

// The larger oid comes first and one comment is null. The tests rely on both: the null must read
// as empty text, and the database with the lowest oid (5) must be found although it is listed
// second.
constexpr std::string_view kDbs =
    R"([{"oid":16384,"name":"sales","comment":null},{"oid":5,"name":"postgres","comment":"default"}])";
// Two roles can log in and one cannot, which sorts them into the users and roles maps. The role
// app names 16401 in memberof, so readers must appear as its child.
constexpr std::string_view kRoles =
    R"([{"oid":10,"rolname":"postgres","rolcanlogin":true,"memberof":[],"rolconnlimit":-1},)"
    R"({"oid":16400,"rolname":"app","rolcanlogin":true,"memberof":[16401],"rolconnlimit":5},)"
    R"({"oid":16401,"rolname":"readers","rolcanlogin":false,"memberof":[]}])";

// A real Instance whose agent handle points at a local test server. The server is declared first,
// so its port is there for the constructor body and it is destroyed after the nodes and the handle
// that talk to it.
struct InstanceAgent : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    NodeRef host;
    std::shared_ptr<Instance> inst;

    InstanceAgent() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        // The ticket, the closed login and the single message are the session state that
        // expect_session_kept compares against later.
        agent->ticket = "t-1";
        agent->login_open = false;
        agent->messages.push_back({});
        host = std::make_shared<Node>(NodeHeader(kHost, "h", "", net::make_address("127.0.0.1", 22), agent));
        inst = std::make_shared<Instance>(NodeHeader(kInst, "main", "", net::make_address(), agent),
                                          InstanceInfo{"", "/b", "/p", 5432, InstanceRole::Leader, false}, host,
                                          NodeWeak());
        server.on_preset("db-list", {200, "OK", list_reply(kDbs)});
        server.on_preset("role-list", {200, "OK", list_reply(kRoles)});
    }

    // Refreshes and polls as the navigator does until both lists are in.
    void refresh_and_wait() {
        // Returns when both slots are empty, when either request carries an error, or after five
        // seconds. A failed request stays in its slot, so without the two breaks the loop would
        // run to the time limit. Nothing is asserted here; callers check the slots themselves.
        inst->refresh();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((inst->db_request || inst->role_request) && std::chrono::steady_clock::now() < until) {
            if (inst->db_request && inst->db_request->error) break;
            if (inst->role_request && inst->role_request->error) break;
            inst->poll_tree();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Waits for the one slot's reply, then polls it as the header does.
    LoadState header_poll(Load load) {
        // poll_load reports the state of a single frame, so the reply must be in before it is
        // called. The check on the slot is repeated as a plain condition because EXPECT_TRUE does
        // not stop the function and an empty slot must not be dereferenced.
        auto& slot = inst->load_request(load);
        EXPECT_TRUE(slot);
        if (slot) test::wait_for_reply(*slot);
        return inst->poll_load(load, StatusForm::Text);
    }

    // A failed list is the instance's own error: it must not drop the ticket, add a message or
    // open the login.
    void expect_session_kept() {
        EXPECT_EQ(agent->ticket, "t-1");
        EXPECT_EQ(agent->messages.size(), 1u);
        EXPECT_FALSE(agent->login_open);
    }
};

TEST_F(InstanceAgent, RefreshSendsBothListsByteForByte) {
    inst->refresh();
    // The two lists and the server status ("kvb-status", which names no database).
    ASSERT_TRUE(server.wait_for_requests(3));
    const std::string block = R"("conn_str":{"host":"127.0.0.1","port":5432,"dbname":"velk","user":"velk"})";
    // Bodies are filed by preset name, so the checks do not depend on the order in which the
    // requests arrive.
    std::map<std::string, std::string> bodies;
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/run-preset");
        bodies[r.preset] = r.body;
    }
    // The whole body is compared as text, so the order of the keys counts too: name, conn_str,
    // ticket.
    EXPECT_EQ(bodies["db-list"], R"({"name":"db-list",)" + block + R"(,"ticket":"t-1"})");
    EXPECT_EQ(bodies["role-list"], R"({"name":"role-list",)" + block + R"(,"ticket":"t-1"})");
}

TEST_F(InstanceAgent, ASecondRefreshKeepsTheNodes) {
    refresh_and_wait();
    // An empty slot means the reply was taken. If the wait ran out of time or a list failed, its
    // slot is still filled and the test stops here.
    ASSERT_FALSE(inst->db_request);
    ASSERT_FALSE(inst->role_request);
    const std::vector<NodeRef> first = inst->children();
    ASSERT_EQ(first.size(), 3u);
    // These references are kept to compare identity after the second refresh: the same node must
    // still stand for the oid, not a new one with equal content.
    const DatabaseRef sales = inst->db_map->at(16384);
    EXPECT_EQ(sales->header().info.stored().comment, "") << "a null comment reads as empty";
    const RoleRef app = inst->role_maps->users.at(16400);
    ASSERT_EQ(app->children().size(), 1u);
    EXPECT_EQ(app->children()[0], inst->role_maps->roles.at(16401));
    EXPECT_EQ(app->role_privileges.dbname, "postgres") << "the lowest oid";

    // The second reply leaves out oid 5 and has no comment field at all. The node for 16384 must
    // be reused, while the one for postgres must go.
    server.on_preset("db-list", {200, "OK", list_reply(R"([{"oid":16384,"name":"sales"}])")});
    refresh_and_wait();
    EXPECT_EQ(inst->children(), first);
    EXPECT_EQ(inst->db_map->at(16384), sales);
    EXPECT_EQ(inst->db_map->size(), 1u);
    EXPECT_EQ(inst->role_maps->users.at(16400), app);
    // The database group is looked up by its type among the first two children, so the test does
    // not fix which of them comes first.
    const auto& dbs = first[0]->id().ty == NodeType::Database ? first[0] : first[1];
    ASSERT_EQ(dbs->children().size(), 1u) << "the dropped database leaves the tree";
    EXPECT_EQ(dbs->children()[0], sales);
}

TEST_F(InstanceAgent, FailedListsShowErrAndKeepTheChildren) {
    refresh_and_wait();
    const std::vector<NodeRef> kept = inst->children();
    ASSERT_EQ(kept.size(), 3u);

    struct Case {
        const char* what;
        test::FixtureReply reply;
        LoadState::Kind kind;
        std::string detail;
    };
    // The first case fails at the HTTP level: its detail is empty because the reason is, and the
    // body is passed on separately. The others arrive with status 200 and fail while the body is
    // read. Quoted brackets are a string and not a list, and the byte 0xff cannot occur in UTF-8.
    const Case cases[] = {
        {"HTTP 500 with an empty reason", {500, "", "boom"}, LoadState::HttpFailed, ""},
        {"a non-zero code", {200, "OK", R"({"result_code":3,"output":"relation missing"})"}, LoadState::Failed,
         "relation missing"},
        {"output a string", {200, "OK", R"({"result_code":0,"output":"[]"})"}, LoadState::Failed,
         "invalid type: string \"[]\", expected a sequence"},
        {"no result code", {200, "OK", R"({"output":[]})"}, LoadState::Failed, "No result code"},
        {"not UTF-8", {200, "OK", std::string("{\"result_code\":0,\"output\":[\"\xff\"]}")}, LoadState::Failed,
         "reply body is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log{"warn"};
        server.on_preset("db-list", c.reply);
        // Sends only the database list, straight into the instance's slot, and so replaces the
        // failed request that the previous case left there.
        agent->send_preset("127.0.0.1", agent::PresetRequest{"db-list", {}}, inst->db_request);
        const LoadState state = header_poll(Load::Dbs);
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.name, "db-list");
        EXPECT_EQ(state.detail, c.detail);
        if (c.kind == LoadState::HttpFailed) {
            ASSERT_TRUE(state.body);
            EXPECT_EQ(*state.body, "boom");
            EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR velk::tree::instance db-list -> get_dbs - 500"}));
        } else {
            ASSERT_FALSE(log.lines().empty());
            EXPECT_NE(log.lines().back().find("db-list -> "), std::string::npos);
        }
        // The error stays on later frames.
        EXPECT_EQ(inst->poll_load(Load::Dbs, StatusForm::Text).kind, c.kind);
        // A failed load must leave the tree as the last good one made it.
        EXPECT_EQ(inst->children(), kept);
        expect_session_kept();
    }
}

TEST_F(InstanceAgent, TransportFailureShowsItsText) {
    // With the last field set the exchange itself fails, so the state is Failed and not HttpFailed
    // although the fixture names status 200.
    server.on_preset("role-list", {200, "OK", "", "application/json", {}, true});
    test::LogCapture log{"warn"};
    agent->send_preset("127.0.0.1", agent::PresetRequest{"role-list", {}}, inst->role_request);
    const LoadState state = header_poll(Load::Roles);
    EXPECT_EQ(state.kind, LoadState::Failed);
    // The wording comes from the transport, so only its presence is checked here, and below only
    // the start of the log line.
    EXPECT_FALSE(state.detail.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("ERROR velk::tree::instance role-list -> ", 0), 0u) << log.lines()[0];
    expect_session_kept();
}

TEST_F(InstanceAgent, TheHeaderRowDrawsTheErrMarkWithItsTexts) {
    server.on_preset("db-list", {500, "Internal Server Error", ""});
    inst->refresh();
    test::wait_for_reply(*inst->db_request);
    test::wait_for_reply(*inst->role_request);
    test::GuiHarness gui;
    std::string text;
    // Each frame overwrites the text, so what is checked comes from the second one: the mark must
    // still be drawn after the frame that first took the failed reply.
    for (int i = 0; i < 2; ++i)
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            if (ui::Window w{"row"}) text = test::capture_text([&] { inst->poll_panel(); });
        });
    EXPECT_NE(text.find(info_rows::icon("err")), std::string::npos) << text;
    ASSERT_TRUE(inst->db_request && inst->db_request->error);
    EXPECT_EQ(*inst->db_request->error, "Internal Server Error") << "the status text, not the number";
    EXPECT_FALSE(inst->role_request) << "the role list was applied";
}

TEST_F(InstanceAgent, TheHeaderRowDropsAnAbandonedEditAndMarksSettingsThatDoNotRead) {
    test::GuiHarness gui;
    // Draws one frame and returns its text. The frame also polls, so some calls below are made for
    // that effect alone and ignore the text.
    const auto row = [&] {
        std::string text;
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            if (ui::Window w{"row"}) text = test::capture_text([&] { inst->poll_panel(); });
        });
        return text;
    };
    const std::string err = info_rows::icon("err");

    // The header row runs whatever tab is shown: it too drops settings typed
    // in an edit that ended without an update.
    inst->header_mut().info.start_edit();
    inst->instance_info.edit().pgdata = "/typed";
    row();
    EXPECT_EQ(inst->instance_info.current().pgdata, "/typed") << "kept while the header is edited";
    inst->header_mut().info.revert();
    EXPECT_EQ(row().find(err), std::string::npos);
    EXPECT_FALSE(inst->instance_info.is_editing());
    EXPECT_EQ(inst->info_json(), inst->instance_info.stored().to_json());

    test::LogCapture log{"warn"};
    // Only the role is wrong: "leader" in lower case does not read, while "Leader" below does. The
    // two frames that follow must both show the mark but log a single line.
    inst->header_mut().info.stored_mut().custom_info = R"({"backups_dir":"","pgdata":"","port":1,"role":"leader","use_metrics":true})";
    EXPECT_NE(row().find(err), std::string::npos) << "settings that do not read show err";
    EXPECT_NE(row().find(err), std::string::npos) << "until the next update";
    EXPECT_EQ(log.lines().size(), 1u);
    inst->header_mut().info.stored_mut().custom_info =
        R"({"backups_dir":"/nb","pgdata":"/np","port":5433,"role":"Leader","use_metrics":false})";
    EXPECT_EQ(row().find(err), std::string::npos);
    EXPECT_EQ(inst->own_addr->port, 5433);
}

TEST_F(InstanceAgent, AnUpdateReplyMovesThePort) {
    // An unsaved draft with port 6000 is left open on purpose: the confirmed record with 5433 must
    // win and close the draft.
    inst->instance_info.edit().port = 6000;
    // The unknown field "x" must be ignored. The record has no host, so the stored one stays as it
    // was.
    inst->header_mut().info.stored_mut().custom_info =
        R"({"backups_dir":"/nb","pgdata":"/np","port":5433,"role":"Leader","use_metrics":false,"x":1})";
    inst->apply_custom_info();
    EXPECT_EQ(inst->own_addr->port, 5433);
    EXPECT_EQ(inst->instance_info.stored().port, 5433);
    EXPECT_EQ(inst->instance_info.stored().host, "127.0.0.1");
    EXPECT_FALSE(inst->instance_info.is_editing());
    EXPECT_EQ(inst->backup->backups_dir, "/nb");
    EXPECT_EQ(inst->backup->data_dir, "/np");
    // The record is used up once it is applied, so the header no longer holds it.
    EXPECT_FALSE(inst->header().info.stored().custom_info);
    inst->refresh();
    ASSERT_TRUE(server.wait_for_requests(3));
    for (const auto& r : server.requests())
        if (r.preset != "kvb-status") {
            EXPECT_NE(r.body.find(R"("port":5433)"), std::string::npos);
        }

    // The first has a role in the wrong case, the second lacks use_metrics, and the third is a
    // string where an object is needed. Two of them carry port 1 and an empty backups_dir, so a
    // record applied in part would show up against 5433 and "/nb".
    for (const char* bad : {R"({"backups_dir":"","pgdata":"","port":1,"role":"leader","use_metrics":true})",
                            R"({"backups_dir":"","pgdata":"","port":1,"role":"Leader"})", R"("text")"}) {
        SCOPED_TRACE(bad);
        test::LogCapture log{"warn"};
        inst->header_mut().info.stored_mut().custom_info = bad;
        inst->apply_custom_info();
        EXPECT_EQ(inst->own_addr->port, 5433);
        EXPECT_EQ(inst->backup->backups_dir, "/nb");
        EXPECT_TRUE(inst->info_error);
        EXPECT_EQ(log.lines().size(), 1u);
    }
    inst->header_mut().info.stored_mut().custom_info =
        R"({"backups_dir":"/nb","pgdata":"/np","port":5433,"role":"Leader","use_metrics":false})";
    inst->apply_custom_info();
    EXPECT_FALSE(inst->info_error) << "the next update clears the mark";
}

}  // namespace
}  // namespace velk::tree::instance
