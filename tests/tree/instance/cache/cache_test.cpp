// The cache tab against the test agent: the two cache requests and their
// replies, the row choice with the cached-plan explain, the wait profile,
// and the tab drawn headless.
#include "tree/instance/cache/cache.h"
#include "tree/instance/cache/panel.h"

#include "json/writer.h"
#include "support/gui_harness.h"
#include "support/find_item.h"
#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/tree.h"
#include "tree/tree_test_support.h"
#include "ui/buttons.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace velk::tree::instance::cache {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;
using State = agent::ViewReply::State;

// A path that can't be opened gives an empty string rather than an error, so a wrong fixture
// directory shows up later, as an explain reply with no plan in it.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A generic plan of a prepared statement, as the server explains it, in the
// explain reply's form: the documents as one JSON string.
std::string explain_reply(std::string_view documents) {
    // The documents go in as a string value, so the writer escapes their quotes. The envelope()
    // replies differ: there the text becomes the JSON value of "output" itself, as the totals'
    // array does.
    json::Writer w;
    w.begin_object().member("result_code", 0).member("output", documents).end_object();
    return w.take();
}
std::string generic_plan() { return read_file(std::filesystem::path(VELK_FIXTURE_DIR) / "plans" / "generic_plan.json"); }

// Four rows for three plans. Id 7 comes twice with different times (480, then 490) to show which
// row wins. One row spells its id "queryid" and one its database "datname", so both spellings have
// to be read. The plan with id 2 has an empty query and zero counts.
constexpr std::string_view kPlans = R"([
 {"query_id":7,"query":"SELECT * FROM orders WHERE customer = $1 ORDER BY created","size":8192,"plan_time":41,
  "cost":97,"reads":12,"executes":12,"total_exec_time":480,"min_exec_time":30,"max_exec_time":55,
  "mean_exec_time":40,"dbname":"sales","db_oid":16384},
 {"query_id":-3,"query":"SELECT count(*)\nFROM measurements\nWHERE taken = $1\n","size":4096,"plan_time":12,
  "cost":0.1,"reads":3,"executes":3,"total_exec_time":9,"min_exec_time":2,"max_exec_time":4,
  "mean_exec_time":3,"datname":"metrics","db_oid":16500},
 {"query_id":7,"query":"SELECT * FROM orders WHERE customer = $1","size":8192,"plan_time":40,
  "cost":96.9,"reads":13,"executes":13,"total_exec_time":490,"min_exec_time":30,"max_exec_time":55,
  "mean_exec_time":37,"dbname":"sales","db_oid":16384},
 {"queryid":2,"query":"","size":1024,"plan_time":1,"cost":3,"reads":0,"executes":0,"total_exec_time":0,
  "min_exec_time":0,"max_exec_time":0,"mean_exec_time":0,"dbname":"gone","db_oid":1}
])";

// These agree with the three distinct plans above: 8192 + 4096 + 1024 = 13312, and 13312 / 3 cut
// to a whole number is 4437.
constexpr std::string_view kTotals = R"([{"total_cache_size":1048576,"free_cache_size":1034240,"count":3,
 "total_plan_size":13312,"min_plan_size":1024,"max_plan_size":8192,"mean_plan_size":4437}])";

// Pre-order from 0, the top node its own parent, as a server numbers a running plan.
constexpr std::string_view kProfile = R"([
 {"node_id":0,"parent_id":0,"node_name":"Sort","relname":"","stats":"","is_current":false},
 {"node_id":1,"parent_id":0,"node_name":"Bitmap Heap Scan","relname":"orders","stats":"rows 120","is_current":true},
 {"node_id":2,"parent_id":1,"node_name":{"Bitmap Index Scan":null},"relname":"orders_customer_idx","stats":"",
  "is_current":false}
])";

// Fixture that joins a real agent handle to a local test server. Members are destroyed in reverse
// order, so the state goes first, then this handle to the agent, and the server last. Two ports
// are in play: agent->port is where requests are sent, while 5433 is the instance's own port and
// appears inside the request bodies.
struct CacheWire : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    CacheState state{agent, net::make_address("127.0.0.1", 5433)};

    CacheWire() {
        agent->port = server.port();
        agent->ticket = "T";
    }
    // Waits for requests still under way while the server and the state exist, since the members
    // are destroyed after this body. A field that holds an error is skipped: it is a kept failure,
    // and no reply will come for it.
    ~CacheWire() override {
        for (auto* field : {&state.info_request, &state.plans_request, &state.plan_view.explain_pending,
                            &state.profile_pending})
            if (*field && !(*field)->error) test::wait_for_reply(**field);
    }
    // The nth request of one preset, counted from 0. The && lets nth drop on a matching preset
    // alone: with nth = 1 the first match compares 1 and leaves 0, and the second match is
    // returned. With too few matches the result is an empty string, which then differs from the
    // expected body.
    std::string body_of(std::string_view preset, std::size_t nth = 0) {
        for (const auto& r : server.requests())
            if (r.preset == preset && nth-- == 0) return r.body;
        return {};
    }
    // Waits until the reply is there but leaves it in the field, so that a later poll can read it.
    // The first assertion guards the dereference in the second. A failed ASSERT returns from this
    // helper, not from the test that called it.
    void wait(std::optional<agent::PendingRequest>& field) {
        ASSERT_TRUE(field);
        ASSERT_NE(test::wait_for_reply(*field), nullptr);
    }
    // The presets must be in place before cache_get_info, which sends both requests at once. Both
    // replies are waited for before the single poll, so that one poll has to report both as
    // decoded.
    void load_plans() {
        server.on_preset("sql-cache-info", {200, "OK", envelope(kTotals)});
        server.on_preset("sql-plans-info", {200, "OK", envelope(kPlans)});
        cache_get_info(state);
        wait(state.info_request);
        wait(state.plans_request);
        const CacheReplies r = poll_cache_replies(state);
        ASSERT_EQ(r.info.state, State::Decoded);
        ASSERT_EQ(r.plans.state, State::Decoded);
    }
    // Throws for an id that is not in the map. The pointer returned owns the plan, so keeping it
    // in a variable would hide the moment at which the state lets the plan go.
    std::shared_ptr<PlanInfo> plan(std::int64_t id) { return state.plan_map.at(id); }
};

// Uses an Instance with a cache state of its own instead of the fixture's state. It shares the
// fixture's agent, so its requests still reach the same server and body_of can read them.
TEST_F(CacheWire, TabClickSendsBothRequestsAndTheRepliesFillTheTable) {
    agent::AgentHandle shared = agent;
    auto inst = std::make_shared<Instance>(
        NodeHeader({7, 3, 7, NodeType::Instance}, "i", "", net::make_address("127.0.0.1", 5433), shared),
        InstanceInfo{"/b", "/data", "", 5433, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    inst->own_addr->host = "127.0.0.1";
    server.on_preset("sql-cache-info", {200, "OK", envelope(kTotals)});
    server.on_preset("sql-plans-info", {200, "OK", envelope(kPlans)});
    select_tab(*inst, InstanceTab::Cache);
    wait(inst->cache->info_request);
    wait(inst->cache->plans_request);
    // Both cache requests connect to the database "velk", unlike the profile request, which
    // connects to the plan's own database. The bodies are compared as whole strings, so the order
    // of their members counts too.
    const std::string conn = R"("conn_str":{"host":"127.0.0.1","port":5433,"dbname":"velk","user":"velk"})";
    EXPECT_EQ(body_of("sql-cache-info"), R"({"name":"sql-cache-info",)" + conn + R"(,"ticket":"T"})");
    EXPECT_EQ(body_of("sql-plans-info"), R"({"name":"sql-plans-info",)" + conn + R"(,"ticket":"T"})");

    poll_cache_replies(*inst->cache);
    ASSERT_TRUE(inst->cache->cache_info);
    EXPECT_EQ(inst->cache->cache_info->mean_plan_size, 4437u);
    std::vector<std::int64_t> ids;
    for (const auto& p : inst->cache->plan_rows()) ids.push_back(p->query_id);
    // Four rows give three plans, in ascending order of the signed id. The 2 shows that the row
    // spelled "queryid" was read.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-3, 2, 7}));
    // The later of two rows with the same id wins: 490 from the third row, not 480 from the first.
    EXPECT_EQ(inst->cache->plan_map.at(7)->total_exec_time, 490u);

    // A refresh on the tab reloads: the totals, the rows and the choice go at once.
    inst->cache->selected_plan = inst->cache->plan_map.at(7);
    inst->refresh();
    EXPECT_FALSE(inst->cache->cache_info);
    EXPECT_TRUE(inst->cache->plan_rows().empty());
    // The choice is a weak reference, so it can't keep plan 7 alive once the map has dropped it.
    EXPECT_TRUE(inst->cache->selected_plan.expired());
    // These waits also prove that the refresh sent both requests again. They are needed here
    // because the fixture's destructor waits for the fields of its own state, not for those of
    // this instance.
    wait(inst->cache->info_request);
    wait(inst->cache->plans_request);
}

TEST_F(CacheWire, EachRequestIsTakenOnItsOwnAndFailuresStayUntilTheNextLoad) {
    server.on_preset("sql-cache-info", {500, "Internal Server Error", "agent failed"});
    server.on_preset("sql-plans-info", {200, "OK", envelope(kPlans)});
    // Set up before the load, so that the lines logged while the replies are read are caught.
    test::LogCapture log("error", test::LogCapture::Level::Left);
    cache_get_info(state);
    wait(state.info_request);
    wait(state.plans_request);
    CacheReplies r = poll_cache_replies(state);
    EXPECT_EQ(r.info.state, State::HttpFailed);
    EXPECT_EQ(r.info.detail, "Internal Server Error");
    EXPECT_EQ(r.plans.state, State::Decoded);
    // The poll that reads a failed reply names the kind of failure, here HttpFailed. A later poll
    // finds only the kept error and reports Failed. The tests below rely on the same two steps for
    // decode failures.
    r = poll_cache_replies(state);
    EXPECT_EQ(r.info.state, State::Failed) << "the HTTP failure is kept";
    EXPECT_EQ(state.plan_map.size(), 3u);

    // A kept failure of the totals never holds back a plans reply that came.
    server.on_preset("sql-plans-info", {200, "OK", std::string("{\"result_code\":0,\"output\":[\"\xff\"]}")});
    // Sent directly rather than through cache_get_info, which would start a new load and replace
    // the kept failure of the totals. The byte 0xff never occurs in UTF-8, so this body is
    // rejected although its result code is 0.
    state.agent->send_preset("127.0.0.1", {"sql-plans-info", agent::ConnStr::from_address(state.addr, "velk")},
                             state.plans_request);
    wait(state.plans_request);
    r = poll_cache_replies(state);
    EXPECT_EQ(r.info.state, State::Failed);
    EXPECT_EQ(r.plans.state, State::DecodeFailed);
    EXPECT_EQ(r.plans.detail, "reply body is not valid UTF-8");
    r = poll_cache_replies(state);
    EXPECT_EQ(r.plans.state, State::Failed) << "a decode failure stays shown until the next load";
    EXPECT_EQ(r.plans.detail, "reply body is not valid UTF-8");
    EXPECT_EQ(state.plan_map.size(), 3u) << "the previous plans stay";

    server.on_preset("sql-cache-info", {200, "OK", R"({"result_code":5,"output":"no cache"})"});
    server.on_preset("sql-plans-info", {200, "OK", R"({"result_code":5,"output":"no cache"})"});
    cache_get_info(state);
    wait(state.info_request);
    wait(state.plans_request);
    r = poll_cache_replies(state);
    // The same refusal is shown in two ways: the totals put the result code before the text, the
    // plans show the text alone.
    EXPECT_EQ(r.info.detail, "5: no cache");
    EXPECT_EQ(r.plans.detail, "no cache");
    // Both replies were refused with code 5, yet one message is added: one of the two replies
    // reports it to the agent and the other stays silent.
    EXPECT_EQ(agent->messages, (std::vector<agent::Message>{{"no cache", 5}}));
    EXPECT_TRUE(agent->ticket.empty()) << "the totals end the session";
    // Compare the bad plans reply above, which was sent without a new load and left three plans in
    // place. After a full load that is refused, none remain.
    EXPECT_TRUE(state.plan_map.empty());
    const auto lines = log.lines();
    EXPECT_NE(std::ranges::find(lines, "velk::tree::instance::cache sql-cache-info -> get_info - 500"), lines.end());
    EXPECT_NE(std::ranges::find(lines, "velk::tree::instance::cache sql-plans-info -> no cache"), lines.end());
}

// Follows one state through five clicks: two that overlap, a repeat, one with an empty answer and
// one on a plan that is gone. The steps build on each other, so the request indexes and the
// history size below depend on their order.
TEST_F(CacheWire, RowClickSendsTheExplainDropsTheProfileAndReadsOnlyTheLastReply) {
    load_plans();
    state.plan_filter.query = "orders";
    // Plan 7 alone has "orders" in its query. The filter stays set from here on, and
    // choose_plan(-3) still works below, because it takes the plan itself and not a row of the
    // filtered list.
    EXPECT_EQ(state.kept_rows().size(), 1u);

    // A request without a reply, put in by hand, so that an empty field after the click can only
    // mean that it was dropped and not that it was read.
    auto waiting_profile = testing::waiting("sql-profile-wait-qep");
    state.profile_pending = std::move(waiting_profile.request);
    const auto late = std::make_shared<test::ReplyGate>();
    // The handler captures the gate by value, so it shares ownership of it. Presets other than the
    // explain get nullopt, which leaves them to the server's usual answers.
    server.set_handler([late](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        if (r.preset != "explain-analyze-cached-plan") return std::nullopt;
        // The first click's reply is held until the second is read, and
        // names another plan.
        if (r.body.find("\"query_id\":-3") != std::string::npos) {
            // The held reply is "[]", which reads as "No explanation". Should it ever be taken for
            // plan 7's reply, the result would differ plainly from the three nodes expected below.
            test::FixtureReply held{200, "OK", explain_reply("[]")};
            held.gate = late;
            return held;
        }
        return test::FixtureReply{200, "OK", explain_reply(generic_plan())};
    });
    choose_plan(state, plan(-3));
    EXPECT_FALSE(state.profile_pending) << "a waiting profile request is dropped";
    EXPECT_EQ(state.query_text.text(), "SELECT count(*)\nFROM measurements\nWHERE taken = $1\n");
    choose_plan(state, plan(7));
    wait(state.plan_view.explain_pending);
    // Two requests from load_plans and two explains make four. Having the second click's reply
    // does not mean that the first click's request has been recorded yet, so the bodies are read
    // after this wait.
    ASSERT_TRUE(server.wait_for_requests(4));
    // The two clicks' requests go out at once and may arrive in either order.
    const std::string first_click =
        R"({"name":"explain-analyze-cached-plan","params":{"port_par":5433,"dbname_par":"metrics",)"
        R"("query_id":-3,"use_costs":"on","use_verbose":"on","use_settings":"on","use_summary":"on",)"
        R"("use_analyze":"off","use_timing":"off","use_buffers":"on","use_wal":"off"},"ticket":"T"})";
    // The database in this body is "metrics", taken from the row that spelled it "datname".
    EXPECT_TRUE(body_of("explain-analyze-cached-plan", 0) == first_click ||
                body_of("explain-analyze-cached-plan", 1) == first_click)
        << body_of("explain-analyze-cached-plan", 0);

    PlanReplies r = poll_plan_replies(state);
    ASSERT_EQ(r.explain.state, State::Decoded) << r.explain.detail;
    EXPECT_EQ(state.selected_plan.lock(), plan(7));
    EXPECT_EQ(state.plan_view.plan_graph.nodes.size(), 3u);
    const auto root = state.plan_view.plan_graph.root.lock();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->payload_as<database::plans::PlanPayload>()->plan.node_type, database::plans::PlanNodeType::Sort);
    EXPECT_FALSE(state.plan_view.explain_pending);
    // The wait after opening the gate matters: without it the poll could run before the late reply
    // arrived, and the check on the nodes would pass without testing anything.
    late->open();
    ASSERT_TRUE(test::wait_for_transfers_done());
    poll_plan_replies(state);
    EXPECT_EQ(state.plan_view.plan_graph.nodes.size(), 3u) << "the first click's late reply is dropped";

    // A second explain of the same plan: the history still holds one entry.
    agent->ticket.clear();
    choose_plan(state, plan(7));
    EXPECT_TRUE(state.plan_view.plan_graph.nodes.empty()) << "the graph is emptied at the click";
    wait(state.plan_view.explain_pending);
    // Index 2 is the third explain, as the overlapping clicks took 0 and 1. With an empty ticket
    // the member is left out of the body altogether instead of being sent as an empty string.
    EXPECT_EQ(body_of("explain-analyze-cached-plan", 2).find("ticket"), std::string::npos);
    ASSERT_EQ(poll_plan_replies(state).explain.state, State::Decoded);
    // Three clicks have led to one entry: plan -3 never entered the history, because its reply was
    // dropped, and the second explain of plan 7 added nothing.
    EXPECT_EQ(state.plan_view.history.size(), 1u);
    EXPECT_EQ(state.plan_view.selected_entry, std::optional<std::size_t>(0));

    // "[]": no explanation, kept shown until the next click.
    server.set_handler([](const test::RecordedRequest&) -> std::optional<test::FixtureReply> {
        return test::FixtureReply{200, "OK", explain_reply("[]")};
    });
    choose_plan(state, plan(2));
    wait(state.plan_view.explain_pending);
    r = poll_plan_replies(state);
    EXPECT_EQ(r.explain.state, State::DecodeFailed);
    EXPECT_EQ(r.explain.detail, "No explanation");
    EXPECT_EQ(poll_plan_replies(state).explain.state, State::Failed);
    EXPECT_EQ(state.plan_view.history.size(), 1u);

    // A plan that a reload dropped only becomes the (dead) choice.
    std::weak_ptr<PlanInfo> dead = plan(2);
    // The map held the last owning reference to plan 2, so `dead` expires on this line. Clicking
    // it must then send no explain request, which the unchanged request count shows.
    state.set_plans({});
    const std::size_t sent = server.request_count();
    choose_plan(state, dead);
    EXPECT_TRUE(state.selected_plan.expired());
    EXPECT_EQ(server.request_count(), sent);
}

TEST_F(CacheWire, ProfileFetchBodiesAndReplies) {
    load_plans();
    state.selected_plan = plan(-3);
    server.on_preset("sql-profile-wait-qep", {200, "OK", envelope(kProfile)});
    send_profile_request(state, *plan(-3));
    wait(state.profile_pending);
    // The largest unsigned 64-bit value. It has to appear in the second body with all its digits,
    // which a signed integer or a double could not carry. The first request went out before this
    // change and has the default 0.
    state.backend_id = 18446744073709551615u;
    agent->ticket.clear();
    auto r = poll_plan_replies(state);
    ASSERT_EQ(r.profile.state, State::Decoded) << r.profile.detail;
    // This second reply is left unread on purpose. It is still waiting when the kept explain
    // failure is set up further down, and the poll there has to decode it.
    send_profile_request(state, *plan(-3));
    wait(state.profile_pending);
    // The profile request connects to the database of the plan, "metrics", and not to "velk" as
    // the two cache requests do.
    const std::string conn = R"("conn_str":{"host":"127.0.0.1","port":5433,"dbname":"metrics","user":"velk"})";
    EXPECT_EQ(body_of("sql-profile-wait-qep"), R"({"name":"sql-profile-wait-qep",)" + conn +
                                                   R"(,"params":{"query_id":-3,"backend_id":0},"ticket":"T"})");
    EXPECT_EQ(body_of("sql-profile-wait-qep", 1), R"({"name":"sql-profile-wait-qep",)" + conn +
                                                      R"(,"params":{"query_id":-3,"backend_id":18446744073709551615}})");

    ASSERT_EQ(state.query_view.nodes.size(), 3u);
    const auto root = state.query_view.root.lock();
    ASSERT_TRUE(root);
    // The top node names itself as parent (parent_id 0 for node 0). It must not become its own
    // child, so node 1 is the one child counted here.
    EXPECT_EQ(root->children.size(), 1u);
    const auto* current = state.query_view.nodes.at(1)->payload_as<database::profiling::ProfilePayload>();
    ASSERT_NE(current, nullptr);
    // Skips whatever stands before the first space of the title. With no space, npos + 1 wraps
    // round to 0 and the whole title is compared. The node name itself loses its spaces: "Bitmap
    // Heap Scan" becomes "BitmapHeapScan".
    EXPECT_EQ(current->payload_title().substr(current->payload_title().find(' ') + 1), "BitmapHeapScan");
    EXPECT_NE(current->payload_colour().g, 0);
    // Node 2 gave its name as an object with one null member instead of a string. It is still
    // read, and is linked below node 1.
    EXPECT_EQ(state.query_view.nodes.at(1)->children.count(2), 1u);

    // A kept explain failure never holds back the profile reply.
    state.plan_view.explain_pending = agent::PendingRequest{"explain-analyze-cached-plan", "refused", {}, 1};
    // The explain field now holds an error and no live request. The same poll must report that
    // failure and still read the profile reply that has been waiting since the second send.
    r = poll_plan_replies(state);
    EXPECT_EQ(r.explain.state, State::Failed);
    ASSERT_EQ(r.profile.state, State::Decoded);

    // Failures: kept until the next fetch; the graph stays; the session stays.
    agent->ticket = "T";
    struct Case {
        std::string body, error;
    };
    // Each body stops at a different point: an empty list has no root, a refusal carries its own
    // text, a string stands where a list is due, the byte 0xc3 opens a two-byte character that the
    // closing quote cuts short, and a row given by position has 5 of its 6 values.
    const Case cases[] = {
        {envelope("[]"), "no root!"},
        {R"({"result_code":2,"output":"backend 0 runs no plan"})", "backend 0 runs no plan"},
        {envelope(R"("[]")"), "invalid type: string \"[]\", expected a sequence"},
        {std::string("{\"result_code\":0,\"output\":[\"\xc3\"]}"), "reply body is not valid UTF-8"},
        {envelope(R"([[0,0,"Sort","",""]])"), "invalid length 5, expected struct QueryProfile with 6 elements"},
    };
    for (const Case& c : cases) {
        server.on_preset("sql-profile-wait-qep", {200, "OK", c.body});
        send_profile_request(state, *plan(-3));
        wait(state.profile_pending);
        r = poll_plan_replies(state);
        EXPECT_EQ(r.profile.state, State::DecodeFailed) << c.body;
        EXPECT_EQ(r.profile.detail, c.error);
        EXPECT_EQ(poll_plan_replies(state).profile.state, State::Failed) << c.body;
        EXPECT_EQ(state.query_view.nodes.size(), 3u) << c.body;
    }
    // Unlike a refused load of the totals, a refused profile (result code 2 above) neither clears
    // the ticket nor adds a message to the agent.
    EXPECT_EQ(agent->ticket, "T");
    EXPECT_TRUE(agent->messages.empty());
}

// Needs no server: the database list is put into the instance as a request already answered, and
// poll_tree turns it into nodes.
TEST(CacheDatabases, PlansLinkTheirDatabaseNodeOnceListed) {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    auto inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    PlanInfo sales;
    sales.db_oid = 16384;
    sales.dbname = "sales";
    EXPECT_EQ(plan_database(*inst->cache, sales), nullptr) << "no database list yet";
    inst->db_request = answered("db-list", http_reply(200, envelope(R"([{"oid":16384,"name":"sales"}])")));
    inst->poll_tree();
    const DatabaseRef db = plan_database(*inst->cache, sales);
    ASSERT_NE(db, nullptr);
    // The very node that the instance's map holds, not a copy.
    EXPECT_EQ(db, inst->db_map->at(16384));
    PlanInfo unknown = sales;
    // The name stays "sales" and just the oid changes, so the null result shows that the oid
    // decides the match and not the name.
    unknown.db_oid = 1;
    EXPECT_EQ(plan_database(*inst->cache, unknown), nullptr);
}

// Draws the tab without a screen on top of the wire fixture. The frame functions made here capture
// by reference, so the tree, the language and the size passed in must outlive them.
struct CacheTabView : CacheWire {
    test::GuiHarness gui;
    std::function<void()> draw(Tree& tree, const info_rows::Language& lang) {
        return [&, this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 700});
            ui::Window w("##center");
            show_cache_tab(state, tree, lang);
        };
    }
    // The tab alone in an undecorated window of `size`, read at each frame.
    std::function<void()> sized(Tree& tree, const ImVec2& size) {
        // As `size` is captured by reference, a test can assign a new value to its variable and
        // the next frame is drawn at that size.
        return [&, this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize(size);
            ui::Window w("##center", nullptr, ImGuiWindowFlags_NoDecoration);
            show_cache_tab(state, tree, info_rows::english());
        };
    }
    // Plan 7 chosen, its explain landed and drawn once.
    void show_chosen_plan(const std::function<void()>& frame) {
        load_plans();
        server.on_preset("explain-analyze-cached-plan", {200, "OK", explain_reply(generic_plan())});
        choose_plan(state, plan(7));
        wait(state.plan_view.explain_pending);
        // Nothing polls here by hand: drawing the tab reads the reply that is waiting and builds
        // the graph.
        gui.frame(frame);
    }
    // The window active in the last frame whose name holds `part`.
    static ImGuiWindow* child(std::string_view part) {
        // Matches part of the name because ImGui builds a child window's name from its parent's
        // name and an id. The children of "##center" therefore match "##center" too. ImGui keeps a
        // parent ahead of its children in this list, so the first match is the outer window.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
        return nullptr;
    }
    // The frame before the press lets ImGui see the mouse over the divider, and the frame after it
    // makes the divider active. The way is then covered in five equal steps, so 400 pixels become
    // 80 a frame, and two more frames settle the layout.
    void drag(const std::function<void()>& frame, ImVec2 from, ImVec2 by) {
        gui.move_mouse(from);
        gui.frame(frame);
        gui.press_mouse();
        gui.frame(frame);
        for (int i = 1; i <= 5; ++i) {
            gui.move_mouse({from.x + by.x * static_cast<float>(i) / 5.0f, from.y + by.y * static_cast<float>(i) / 5.0f});
            gui.frame(frame);
        }
        gui.release_mouse();
        gui.frames(2, frame);
    }
};

// In a short window: the list has the whole tab while no plan is chosen,
// its table is never squeezed to nothing by the totals above it, and a
// chosen plan opens the split at half the tab.
TEST_F(CacheTabView, ListHasTheTabUntilAPlanIsChosenThenHalfOfIt) {
    Tree tree(agent);
    float tab_height = 0.0f;
    const auto frame = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({700, 400});
        ui::Window w("##center");
        tab_height = ImGui::GetContentRegionAvail().y;
        show_cache_tab(state, tree, info_rows::english());
    };
    load_plans();
    // Several frames, because ImGui lays out some sizes from what it measured in the frame before.
    gui.frames(3, frame);
    ImGuiWindow* table = child("cached_plans_area");
    ASSERT_NE(table, nullptr);
    const float line = ImGui::GetTextLineHeight();
    EXPECT_GE(table->Size.y, 6.0f * line) << "the header and a few rows";
    ImGuiWindow* top = table->ParentWindow;
    ASSERT_NE(top, nullptr);
    // The pane's height, not the table's, is compared with the tab: the totals share that pane
    // with the table.
    EXPECT_GT(top->Size.y, tab_height - 2.0f * line) << "the list alone has the tab";

    server.on_preset("explain-analyze-cached-plan", {200, "OK", explain_reply(generic_plan())});
    choose_plan(state, plan(7));
    wait(state.plan_view.explain_pending);
    gui.frames(3, frame);
    top = child("cached_plans_area")->ParentWindow;
    EXPECT_NEAR(top->Size.y, tab_height * 0.5f, 2.0f * line) << "the split opens at half";
    EXPECT_NE(child("graph_area"), nullptr) << "the plan graph has the rest";
}

// A chosen plan's graph keeps half of the tab as the window changes; with
// the divider dragged as far down as it goes it keeps its control row, its
// toolbar and four lines, and neither side panel takes more than half of
// the width the graph is given.
TEST_F(CacheTabView, ThePlanGraphKeepsItsPartOfTheTab) {
    Tree tree(agent);
    ImVec2 size{1380, 830};
    const auto frame = sized(tree, size);
    show_chosen_plan(frame);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    // Starts at the large size, shrinks and grows back. The last step would catch a split that had
    // kept its height in pixels from the small window.
    for (const ImVec2 step : {ImVec2{1380, 830}, ImVec2{680, 380}, ImVec2{1380, 830}}) {
        SCOPED_TRACE(::testing::Message() << step.x << "x" << step.y);
        size = step;
        gui.frames(3, frame);
        const float tab = child("##center")->ContentRegionRect.GetHeight();
        ASSERT_NE(child("cached_plans_area"), nullptr);
        EXPECT_NEAR(child("cached_plans_area")->ParentWindow->Size.y, 0.5f * tab, 2.0f * line);
        ASSERT_NE(child("graph_area"), nullptr);
        EXPECT_GE(child("graph_area")->Size.y, 4.0f * line);
    }

    // Tall enough that the lower panes start above their minimum, so the
    // drag has room to reach it.
    size = {680, 440};
    gui.frames(3, frame);
    ImGuiWindow* top = child("cached_plans_area")->ParentWindow;
    const float half = top->Size.y;
    // The divider is grabbed 3 pixels below the upper pane. The pull is longer than the room: in a
    // window 440 high the divider starts near 220, and 220 + 400 lies far below the bottom edge,
    // so the split has to stop at its own limit.
    drag(frame, {300.0f, top->Pos.y + top->Size.y + 3.0f}, {0.0f, 400.0f});
    top = child("cached_plans_area")->ParentWindow;
    EXPECT_GT(top->Size.y, half) << "the divider went down";
    ASSERT_NE(child("graph_area"), nullptr);
    EXPECT_GE(child("graph_area")->Size.y, 4.0f * line) << "four lines under the control row and the toolbar";
    EXPECT_LE(child("graph_area")->Pos.y + child("graph_area")->Size.y,
              child("##center")->ContentRegionRect.Max.y + 1.0f);

    // The SQL panel dragged to the right edge, then the node's panel to the left.
    size = {1380, 830};
    // The node's panel needs a selected node, so the root is selected before both side panels are
    // looked up.
    state.plan_view.plan_graph.selection = state.plan_view.plan_graph.root;
    gui.frames(3, frame);
    struct Side {
        const char* inside;  // a window of the side panel's own
        float towards;       // the way that widens it
    };
    for (const Side side : {Side{"cached_plan_query_frame", 1.0f}, Side{"plan_node_fields", -1.0f}}) {
        SCOPED_TRACE(side.inside);
        ImGuiWindow* panel = child(side.inside);
        ASSERT_NE(panel, nullptr);
        panel = panel->ParentWindow;
        const float given = panel->ParentWindow->Size.x;
        // The grab point lies 3 pixels outside the panel's inner border: on its right for the SQL
        // panel, on its left for the node's panel.
        const float edge = side.towards > 0 ? panel->Pos.x + panel->Size.x + 3.0f : panel->Pos.x - 3.0f;
        drag(frame, {edge, panel->Pos.y + 100.0f}, {side.towards * 1200.0f, 0.0f});
        panel = child(side.inside)->ParentWindow;
        // Without this check a drag that missed the border would pass, since a panel that never
        // moved also stays below half.
        EXPECT_GT(panel->Size.x, 250.0f) << "it widened";
        EXPECT_LE(panel->Size.x, 0.5f * given + 1.0f) << "the graph keeps half";
        ASSERT_NE(child("graph_area"), nullptr);
        // Both panels are open, so a quarter is the floor when one takes half and the other takes
        // half of the rest: 1000 leaves 500, then 250. The 8 pixels allow for the gaps, so 242
        // would still pass.
        EXPECT_GE(child("graph_area")->Size.x, 0.25f * given - 8.0f);
    }
}

// Beside both side panels in a small window the plan's control row is wider
// than its column: it stays one line that scrolls sideways to its last
// control, and with the divider as low as it goes the graph keeps four
// lines under the row and its scroll bar.
TEST_F(CacheTabView, ThePlanControlRowScrollsToItsLastControlBesideBothSidePanels) {
    Tree tree(agent);
    ImVec2 size{680, 440};
    const auto frame = sized(tree, size);
    show_chosen_plan(frame);
    state.plan_view.plan_graph.selection = state.plan_view.plan_graph.root;
    for (const GraphKind mode : {GraphKind::Explain, GraphKind::Profiling}) {
        SCOPED_TRACE(mode == GraphKind::Explain ? "explain" : "profiling");
        state.mode = mode;
        if (mode == GraphKind::Profiling) {
            server.on_preset("sql-profile-wait-qep", {200, "OK", envelope(kProfile)});
            send_profile_request(state, *plan(7));
            wait(state.profile_pending);
            // This frame reads the profile reply and creates the nodes. Selecting node 1 before it
            // would find nothing in the map.
            gui.frame(frame);
            state.query_view.selection = state.query_view.nodes.at(1);
        }
        gui.frames(3, frame);
        ASSERT_NE(child("cached_plan_query_frame"), nullptr) << "the SQL panel is open";
        ImGuiWindow* strip = child("cached_plan_strip");
        ASSERT_NE(strip, nullptr);
        const float column = strip->ParentWindow->ContentRegionRect.GetWidth();
        // The scroll checks below mean something only if the row really overflows, hence an
        // assertion that ends the test.
        ASSERT_GT(strip->ContentSize.x, column) << "the controls are wider than their column";
        EXPECT_TRUE(strip->ScrollbarX);
        // The furthest scroll plus the visible width must reach the end of the content: a row 900
        // wide seen through 500 has to scroll by 400, give or take a pixel.
        EXPECT_GE(strip->ScrollMax.x + strip->InnerRect.GetWidth() + 1.0f, strip->ContentSize.x)
            << "the last control can be scrolled into view";
        EXPECT_NEAR(strip->Size.y, ImGui::GetFrameHeight() + ImGui::GetStyle().ScrollbarSize, 1.0f)
            << "one line and its scroll bar";
        ImGuiWindow* toolbar = child("graph_toolbar");
        ASSERT_NE(toolbar, nullptr);
        EXPECT_GE(toolbar->Pos.y, strip->Pos.y + strip->Size.y) << "the toolbar comes below the row";
    }

    ImGuiWindow* top = child("cached_plans_area")->ParentWindow;
    const float before = top->Size.y;
    // The loop ended in profiling mode, so this drag squeezes the profile's graph with both side
    // panels open.
    drag(frame, {300.0f, top->Pos.y + top->Size.y + 3.0f}, {0.0f, 400.0f});
    EXPECT_GT(child("cached_plans_area")->ParentWindow->Size.y, before) << "the divider went down";
    ASSERT_NE(child("graph_area"), nullptr);
    const float line = ImGui::GetTextLineHeightWithSpacing();
    EXPECT_GE(child("graph_area")->Size.y, 4.0f * line - 1.0f);
    EXPECT_LE(child("graph_area")->Pos.y + child("graph_area")->Size.y,
              child("##center")->ContentRegionRect.Max.y + 1.0f);

    // Wide enough for every control: no scroll bar, no room kept for one.
    size = {1600, 900};
    gui.frames(3, frame);
    ImGuiWindow* strip = child("cached_plan_strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->ScrollbarX);
    EXPECT_NEAR(strip->Size.y, ImGui::GetFrameHeight(), 1.0f);
}

TEST_F(CacheTabView, HeadlessFramesFilterClearAndDrawEveryMode) {
    Tree tree(agent);
    const auto frame = draw(tree, info_rows::russian());
    gui.frames(2, frame);  // empty: the header alone
    load_plans();
    gui.frames(2, frame);
    // Of the ids -3, 2 and 7 just one contains this text.
    state.plan_filter.query_id_text = "7";
    gui.frame(frame);
    EXPECT_EQ(state.kept_rows().size(), 1u);
    // The filter is itself a PlanInfo, so a default one means that nothing is filtered.
    state.plan_filter = PlanInfo{};
    gui.frame(frame);
    EXPECT_EQ(state.kept_rows().size(), 3u);

    server.on_preset("explain-analyze-cached-plan", {200, "OK", explain_reply(generic_plan())});
    server.on_preset("sql-profile-wait-qep", {200, "OK", envelope(kProfile)});
    choose_plan(state, plan(7));
    wait(state.plan_view.explain_pending);
    gui.frames(3, frame);
    EXPECT_EQ(state.plan_view.plan_graph.nodes.size(), 3u);
    state.mode = GraphKind::Profiling;
    send_profile_request(state, *plan(7));
    wait(state.profile_pending);
    gui.frames(3, frame);
    EXPECT_EQ(state.query_view.nodes.size(), 3u);
    state.query_view.selection = state.query_view.nodes.at(1);
    // From here both graphs are drawn as lists with a node selected and the SQL hidden, first the
    // profile and then the explain.
    state.view = GraphMode::List;
    state.show_sql = false;
    gui.frames(2, frame);
    state.mode = GraphKind::Explain;
    state.plan_view.plan_graph.selection = state.plan_view.plan_graph.root;
    gui.frames(2, frame);

    // Hostile server texts are drawn as they are.
    state.set_plans(build_plan_map(*decode_plans_info(envelope(
        R"([{"query_id":1,"query":"%s%n##x###y\n\n","size":0,"plan_time":0,"cost":1e38,"reads":0,"executes":0,)"
        R"("total_exec_time":0,"min_exec_time":0,"max_exec_time":0,"mean_exec_time":0,"dbname":"%s##",)"
        R"("db_oid":0}])"))));
    // The query holds printf conversions and ImGui's "##" label mark, which would change the
    // output if the text were used as a format or a label. Replacing the plans also drops plan 7,
    // so these frames are drawn with a choice that has expired while the graphs still have their
    // nodes.
    gui.frames(2, frame);
}

// The solid fills drawn in the last frame under the text `caption`: a
// button's frame around its caption.
std::set<ImU32> fills_under(std::string_view caption) {
    // ImGui draws untextured shapes with the texture position of its white pixel, which tells
    // their corners from those of the letters. Kept are the corners at most one font size left of
    // and above the text's top left: for text at (100, 50) and size 13, x from 87 to 100 and y
    // from 37 to 50. A caption that was not drawn gives an empty set.
    std::set<ImU32> out;
    const std::optional<ImRect> text = test::drawn_text_box("##center", caption);
    if (!text) return out;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    for (const ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active) continue;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.uv.x == white.x && v.uv.y == white.y && v.pos.x <= text->Min.x && v.pos.y <= text->Min.y &&
                v.pos.x >= text->Min.x - ImGui::GetFontSize() && v.pos.y >= text->Min.y - ImGui::GetFontSize())
                out.insert(v.col);
    }
    return out;
}

// "Clear Filters" in the plain button colour while nothing is filtered and
// in the filter colour while a filter hides rows, as every filtered list
// draws it.
TEST_F(CacheTabView, ClearFiltersIsFilledAsEveryListsIs) {
    Tree tree(agent);
    const auto frame = draw(tree, info_rows::english());
    load_plans();
    gui.frames(2, frame);
    const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Button);
    const ImU32 filled = ui::filter_set_colour();
    // With equal colours the checks below could not tell the two states apart.
    ASSERT_NE(plain, filled);
    std::set<ImU32> fills = fills_under("ClearFilters");
    EXPECT_TRUE(fills.contains(plain)) << "nothing filtered";
    EXPECT_FALSE(fills.contains(ImGui::GetColorU32(ImGuiCol_FrameBg)));
    state.plan_filter.query = "orders";
    gui.frames(2, frame);
    fills = fills_under("ClearFilters");
    EXPECT_TRUE(fills.contains(filled)) << "rows hidden";
    EXPECT_FALSE(fills.contains(plain));
}

// Every control of the tab clicked as drawn: the table's "Clear Filters" and
// the cached plan's row (SQL, Explain/Profiling, Fetch, List/Graph).
TEST_F(CacheTabView, ClearFiltersAndThePlanControlRowAnswerClicks) {
    Tree tree(agent);
    const auto frame = draw(tree, info_rows::english());
    load_plans();
    gui.frames(2, frame);
    state.plan_filter.query_id_text = "7";
    gui.frame(frame);
    ASSERT_EQ(state.kept_rows().size(), 1u);
    // In ImGui the part of a label from "###" on alone makes the id, so the controls are found
    // whatever caption they show. The click has to work before the row count below can be trusted,
    // hence the assertion.
    ASSERT_TRUE(test::activate_anywhere(gui, "###clear_filters", frame,
                                        [&] { return !plan_filter_set(state.plan_filter); }));
    gui.frame(frame);
    EXPECT_EQ(state.kept_rows().size(), 3u);

    server.on_preset("explain-analyze-cached-plan", {200, "OK", explain_reply(generic_plan())});
    server.on_preset("sql-profile-wait-qep", {200, "OK", envelope(kProfile)});
    choose_plan(state, plan(7));
    wait(state.plan_view.explain_pending);
    gui.frames(3, frame);
    // Each control from a set state, so that each click is checked alone.
    ASSERT_TRUE(state.show_sql);
    EXPECT_TRUE(test::activate_anywhere(gui, "###sql", frame, [&] { return !state.show_sql; }));
    state.show_sql = false;
    EXPECT_TRUE(test::activate_anywhere(gui, "###sql", frame, [&] { return state.show_sql; }));
    state.show_sql = true;
    EXPECT_TRUE(
        test::activate_anywhere(gui, "###profiling", frame, [&] { return state.mode == GraphKind::Profiling; }));
    state.mode = GraphKind::Profiling;
    state.backend_id = 42;
    const std::size_t before = server.request_count();
    // Either sign counts as a click that landed: a frame drawn after the click may already have
    // read the reply and emptied the field, and then the higher request count is what remains.
    EXPECT_TRUE(test::activate_anywhere(gui, "###fetch", frame, [&] {
        return state.profile_pending.has_value() || server.request_count() > before;
    }));
    // The click only starts the request, so the body is read after the server has recorded it. It
    // must carry the backend id set above along with the id of the chosen plan.
    if (server.wait_for_requests(before + 1)) {
        EXPECT_NE(server.requests().back().body.find(R"("params":{"query_id":7,"backend_id":42})"),
                  std::string::npos)
            << server.requests().back().body;
    } else {
        ADD_FAILURE() << "Fetch sent nothing";
    }
    // The profile's reply builds a graph of its own: it lands before the
    // next clicks, so no click races the first frames of that graph.
    if (state.profile_pending) {
        // Guarded by the check on the field, since a frame drawn during the click may have taken
        // the reply already.
        ASSERT_NE(test::wait_for_reply(*state.profile_pending), nullptr);
    }
    gui.frames(3, frame);
    // The short row of Explain mode, so that the row fits beside the SQL.
    state.mode = GraphKind::Explain;
    state.view = GraphMode::Graph;
    EXPECT_TRUE(test::activate_anywhere(gui, "###list", frame, [&] { return state.view == GraphMode::List; }));
    state.view = GraphMode::List;
    EXPECT_TRUE(test::activate_anywhere(gui, "###graph", frame, [&] { return state.view == GraphMode::Graph; }));
    state.mode = GraphKind::Profiling;
    EXPECT_TRUE(test::activate_anywhere(gui, "###explain", frame, [&] { return state.mode == GraphKind::Explain; }));
}

}  // namespace
}  // namespace velk::tree::instance::cache
