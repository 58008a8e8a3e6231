// The database node: its record, its "db-info" load, the requests of its
// views and its page, and the "Databases" list.
#include "tree/instance/database/database.h"
#include "tree/instance/database/info.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/instance.h"
#include "tree/instance/role/role.h"
#include "tree/tree.h"
#include "tree/node_panel/header_actions.h"
#include "info_rows/language.h"
#include "tree/instance/role/role_oid.h"

#include "support/gui_harness.h"
#include "support/refusing_port.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <algorithm>
#include <chrono>
#include <thread>

namespace velk::tree::instance::database {
namespace {

using State = agent::ViewReply::State;
using testing::answered;
using testing::envelope;
using testing::http_reply;

// The static parser owns the parsed document, so each call invalidates the DOM of the one before.
// read_database runs on it before this function returns, while it is still current. The view is
// copied into a std::string first, and a parse error becomes a plain failed Result, so a caller
// can check bad JSON and bad records in the same way.
json::Result<std::shared_ptr<Database>> read(std::string_view text) {
    static simdjson::dom::parser parser;
    const std::string owned(text);
    auto doc = parser.parse(owned);
    if (doc.error()) return json::fail("not json");
    return read_database(doc.value());
}

TEST(DatabaseRecord, ReadsStatisticsAndSpecialSettings) {
    // A full record exercises the mixed field types at once: a null stats_age becomes an empty
    // optional, counters are numbers while sizes and ratios are strings, and the unknown key
    // "extra" is skipped without an error.
    auto full = read(R"({"oid":16384,"name":"sales","owner":10,"db_size":"7 MB","stats_age":null,)"
                     R"("cache_eff":"99%","commited":"123","conflicts":2,"deadlocks":0,"temp_files":"4",)"
                     R"("db_special_settings":[{"role_oid":20,"db_oid":16384,"set_config":["a=b"]}],"extra":1})");
    ASSERT_TRUE(full) << full.error().text;
    const Database& db = **full;
    EXPECT_EQ(db.name(), "sales");
    EXPECT_EQ(db.stats, (DatabaseStats{10, "7 MB", std::nullopt, "99%", "123", 2, 0, "4"}));
    ASSERT_EQ(db.special_settings.size(), 1u) << "the second name fills the same list";
    EXPECT_EQ(db.special_settings[0].role_oid, 20u);

    // Only oid and name are needed here. The statistics then equal a default-constructed
    // DatabaseStats and the settings list is empty.
    auto bare = read(R"({"oid":1,"name":"x"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ((*bare)->stats, DatabaseStats{});
    EXPECT_TRUE((*bare)->special_settings.empty());

    // A real server's temp_files count: shown in decimal.
    auto counted = read(R"({"oid":1,"name":"x","temp_files":18446744073709551615})");
    // The value is 2^64 - 1, beyond a signed 64-bit integer, so it passes only if the number is
    // read as unsigned. temp_files takes either a string, as "4" above, or a non-negative integer,
    // and stores text in both cases.
    ASSERT_TRUE(counted) << counted.error().text;
    EXPECT_EQ((*counted)->stats.temp_files, "18446744073709551615");

    // Each entry breaks one rule. A null is refused for db_size and temp_files although stats_age
    // accepts it, numbers are not turned into strings for cache_eff, and strings are not turned
    // into numbers for conflicts. A repeated key is an error, and the two names of the settings
    // list count as the same key, so giving both is a repeat even when both lists are empty.
    for (const char* bad : {
             R"({"oid":1,"name":"x","cache_eff":99.5})",
             R"({"oid":1,"name":"x","cache_eff":99})",
             R"({"oid":1,"name":"x","db_size":null})",
             R"({"oid":1,"name":"x","temp_files":-1})",
             R"({"oid":1,"name":"x","temp_files":1.5})",
             R"({"oid":1,"name":"x","temp_files":null})",
             R"({"oid":1,"name":"x","owner":-1})",
             R"({"oid":1,"name":"x","conflicts":"2"})",
             R"({"oid":1,"name":"x","deadlocks":null})",
             R"({"oid":1,"name":"x","conflicts":1,"conflicts":2})",
             R"({"oid":1,"name":"x","special_settings":[],"db_special_settings":[]})",
             R"({"oid":1,"name":"x","special_settings":[1]})",
             R"("x")",
         })
        EXPECT_FALSE(read(bad)) << bad;
}

// An instance with databases and roles made by its own appliers.
struct DatabaseFixture : ::testing::Test {
    // Declared before inst because inst's initializer passes it on; members are built in
    // declaration order.
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());

    // The ticket and the closed login are known starting values, which the failure test later
    // checks for changes. The host and port become part of the conn_str of each database made by
    // dbs(), so they must be set before the first list is applied.
    DatabaseFixture() {
        agent->ticket = "T";
        agent->login_open = false;
        inst->own_addr->host = "127.0.0.1";
        inst->own_addr->port = 5432;
    }
    // Puts an already finished reply in the instance's request slot and polls once, so the list
    // goes through the real applier without a server. Applying a list may itself start follow-up
    // requests, which is why tests that count requests must drain those first.
    void dbs(std::string output) {
        inst->db_request = answered("db-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    // Works as dbs() does, but for the role list. Tests call it after dbs() to show what changes
    // once roles become known.
    void roles(std::string output) {
        inst->role_request = answered("role-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    // at() throws for an oid that the last list did not contain, so a wrong oid ends the test
    // instead of creating an empty entry.
    Database& db(std::uint64_t oid) { return *inst->db_map->at(oid); }
    // The cast is unchecked and relies on the databases node being the instance's first child.
    DatabaseTotal& total() { return static_cast<DatabaseTotal&>(*inst->children()[0]); }
    // Returns the result of the first poll after the reply, which is the one that carries the
    // specific failure state. Later polls report less, as the failure test shows.
    agent::ViewReply take(Database& d, net::Reply reply) {
        d.info_request = answered("db-info", std::move(reply));
        return poll_info(d);
    }
};

// A row read from a reply holds no Agent until its instance binds one: every
// view's request then sends nothing, and its poll finds nothing, rather than
// dereferencing the missing Agent.
TEST(DatabaseRecord, AnUnboundRowSendsNothingFromAnyView) {
    auto row = read(R"({"oid":16384,"name":"sales"})");
    ASSERT_TRUE(row) << row.error().text;
    Database& d = **row;
    EXPECT_EQ(d.header().agent, nullptr);
    // Refreshing under each tab covers the different request paths, since the selected tab decides
    // what refresh() sends. The calls after the loop reach the requests that only a click inside a
    // view starts.
    for (DatabaseTab tab : {DatabaseTab::Info, DatabaseTab::Sql, DatabaseTab::Space, DatabaseTab::Sessions,
                            DatabaseTab::Plans, DatabaseTab::Profiling}) {
        d.tab = tab;
        d.refresh();
    }
    for (space::SpaceTab tab : {space::SpaceTab::Bloating, space::SpaceTab::Freezing}) space::click_space_tab(d, tab);
    space::click_bloat_view(d.space, space::BloatView::Indexes);
    sessions::run_preset_with_pid(d.sessions, sessions::kCancelBackend, 42);
    EXPECT_FALSE(d.info_request);
    EXPECT_FALSE(d.sessions.list_request);
    EXPECT_FALSE(d.sessions.action_request);
    EXPECT_FALSE(d.profiling.list_request);
    EXPECT_FALSE(d.space.bloat.tables.request);
    EXPECT_FALSE(d.space.bloat.indexes.request);
    EXPECT_FALSE(d.space.horizons.request);
    // With no request in flight and no stored error, the poll reports None instead of a failure.
    EXPECT_EQ(poll_info(d).state, State::None);
    EXPECT_TRUE(sessions::poll_sessions(d.sessions).empty());
}

TEST_F(DatabaseFixture, DbInfoGoesOutAndSuccessReplacesOnlyStatistics) {
    test::TestAgent server;
    agent->port = server.port();
    // The reply deliberately carries another oid and name than the row, so the checks below can
    // tell that only the statistics and special settings are taken from it.
    server.on_preset("db-info", {200, "OK",
                                 envelope(R"({"oid":99,"name":"other","owner":10,"db_size":"9 MB",)"
                                          R"("special_settings":[{"set_config":["work_mem=64MB"]}]})")});
    dbs(R"([{"oid":16384,"name":"sales","comment":"c","owner":10,"db_size":"1 MB"}])");
    Database& d = db(16384);
    // The address comes from the instance and the database name from the row. The views below must
    // hold the same agent and connection, because each of them sends requests on its own.
    EXPECT_EQ(d.conn_str, (agent::ConnStr{"127.0.0.1", 5432, "sales", "velk", std::nullopt}));
    EXPECT_EQ(d.stats.db_size, "1 MB") << "db-list rows carry the statistics too";
    EXPECT_EQ(d.sessions.pending_explain_sql, d.explain_query) << "the sessions view hands queries over through the node's cell";
    EXPECT_EQ(d.sessions.conn_str, d.conn_str);
    EXPECT_EQ(d.profiling.agent, agent);
    EXPECT_EQ(d.profiling.state->agent, agent);
    EXPECT_EQ(d.sessions.agent, agent);
    EXPECT_EQ(d.space.agent, agent);
    EXPECT_EQ(d.space.bloat.indexes.agent, agent);
    EXPECT_EQ(d.space.conn_str, d.conn_str);

    d.fetch();
    ASSERT_TRUE(d.info_request);
    ASSERT_NE(test::wait_for_reply(*d.info_request), nullptr);
    // The database list also sent the instance's space overview.
    std::vector<test::RecordedRequest> sent;
    // Counting all requests would depend on what else the list triggered, so only this preset is
    // kept.
    for (const auto& r : server.requests())
        if (r.preset == "db-info") sent.push_back(r);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/run-preset");
    // The connection names the database "velk", not "sales" as in d.conn_str; the oid in params is
    // what selects the row being asked about.
    EXPECT_EQ(sent[0].body, R"({"name":"db-info","params":{"oid":16384},"conn_str":{"host":"127.0.0.1",)"
                            R"("port":5432,"dbname":"velk","user":"velk"},"ticket":"T"})");
    // A successful poll consumes the reply: it reports Decoded once, and the request slot is empty
    // afterwards.
    EXPECT_EQ(poll_info(d).state, State::Decoded);
    EXPECT_FALSE(d.info_request);
    EXPECT_EQ(d.name(), "sales") << "the reply's name is not used";
    EXPECT_EQ(d.oid(), 16384u);
    EXPECT_EQ(d.comment(), "c");
    EXPECT_EQ(d.stats.db_size, "9 MB");
    ASSERT_EQ(d.special_settings.size(), 1u);
    EXPECT_EQ(d.special_settings[0].set_config[0], "work_mem=64MB");
}

TEST_F(DatabaseFixture, EveryFailureKeepsTheDataAndStaysUntilTheNextRequest) {
    dbs(R"([{"oid":5,"name":"d","db_size":"1 MB","special_settings":[{"set_config":["a=b"]}]}])");
    Database& d = db(5);
    const DatabaseStats before = d.stats;
    // first is the state of the first poll after the reply. An empty detail means the text is not
    // compared, except for HttpFailed, where the empty reason itself is the expected value.
    struct Case {
        const char* what;
        net::Reply reply;
        State first;
        std::string detail;
    };
    // The cases fail at successive layers: no connection, a bad HTTP status, a non-zero result
    // code, an output of the wrong type, an envelope without a code, invalid UTF-8 and broken
    // JSON. With a non-zero code, the detail is the server's output with its JSON escapes undone.
    const Case cases[] = {
        {"transport", net::Reply(std::unexpected(std::string("connection refused"))), State::Failed,
         "connection refused"},
        {"http 500, empty reason", http_reply(500, "", ""), State::HttpFailed, ""},
        {"non-zero code", http_reply(200, R"({"result_code":3,"output":"no \"such\" db"})"), State::DecodeFailed,
         "no \"such\" db"},
        {"output a string", http_reply(200, envelope(R"("x")")), State::DecodeFailed, ""},
        {"no result code", http_reply(200, R"({"output":{}})"), State::DecodeFailed, "No result code"},
        {"not utf-8", http_reply(200, std::string("{\"result_code\":0,\"output\":{\"db_size\":\"\xc3\"}}")),
         State::DecodeFailed, "reply body is not valid UTF-8"},
        {"not json", http_reply(200, "{"), State::DecodeFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log("error", test::LogCapture::Level::Left);
        const agent::ViewReply first = take(d, c.reply);
        EXPECT_EQ(first.state, c.first);
        if (!c.detail.empty() || c.first == State::HttpFailed) {
            EXPECT_EQ(first.detail, c.detail);
        }
        // A decode failure must have some text even where the exact wording is not pinned above,
        // so that the view has something to show.
        EXPECT_FALSE(first.detail.empty() && c.first == State::DecodeFailed);
        EXPECT_FALSE(log.lines().empty()) << "every failure is logged";
        for (int frame = 0; frame < 3; ++frame) {
            // Whatever the first state was, HttpFailed or DecodeFailed included, the following
            // polls settle on Failed. Three rounds show that the error is not used up by being
            // read.
            const agent::ViewReply later = poll_info(d);
            EXPECT_EQ(later.state, State::Failed) << "shown until the next request";
            EXPECT_EQ(later.name, "db-info");
        }
        // A failed load must leave the old statistics and settings in place, and must not touch
        // the session either: the ticket stays, no message is queued and the login does not open.
        EXPECT_EQ(d.stats, before);
        EXPECT_EQ(d.special_settings.size(), 1u);
        EXPECT_EQ(agent->ticket, "T");
        EXPECT_TRUE(agent->messages.empty());
        EXPECT_FALSE(agent->login_open);
        // Both slots are cleared because the failure outlives the poll that found it; otherwise
        // the next case could start with this one's error.
        d.info_request.reset();
        d.info_error.reset();
    }
}

TEST_F(DatabaseFixture, DecodeErrorsAreLoggedUnderTheDatabaseTarget) {
    dbs(R"([{"oid":5,"name":"d"}])");
    test::LogCapture log("error", test::LogCapture::Level::Left);
    // One failed reply gives two log lines, one from decoding the record and one naming the
    // preset, both under the same target. Each line is searched for on its own, so their order
    // does not matter.
    take(db(5), http_reply(200, R"({"result_code":3,"output":"denied"})"));
    const auto lines = log.lines();
    EXPECT_NE(std::ranges::find(lines, "velk::tree::instance::database DataBase parse error: denied"), lines.end());
    EXPECT_NE(std::ranges::find(lines, "velk::tree::instance::database db-info -> denied"), lines.end());
}

// Which presets a refresh or a tab click sends, as the test agent sees them.
struct Sent : DatabaseFixture {
    test::TestAgent server;
    // The port has to be set before dbs(), since applying the list already sends requests. The row
    // is marked closed because tab clicks and first shows load a collapsed row only. The final
    // check also drains those start-up requests, so each test begins with an empty record.
    Sent() {
        agent->port = server.port();
        server.on_other({200, "OK", envelope("[]")});
        dbs(R"([{"oid":5,"name":"d"}])");
        db(5).header_mut().opened = false;
        // What the database list itself sends: the space overview, the bloat
        // lists and the freezing presets (the settings go to the instance's
        // own host, which this one lacks).
        EXPECT_EQ(presets(6), (std::vector<std::string>{"avail-xids-by-tran", "bloat-index-list", "bloat-table-list",
                                                        "frozen-xid-db-horizon", "inst-space", "vacuum-monitoring"}));
    }
    // Waits until the expected number of requests has arrived, or five seconds have passed. On a
    // timeout it returns what did arrive, so the caller's comparison fails instead of the test
    // hanging. The record is cleared on the way out, so each call sees only what came since the
    // last one.
    std::vector<std::string> presets(std::size_t expected) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server.requests().size() < expected && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.preset);
        // Requests sent together may arrive in either order. Sorting removes that, so expected
        // lists must be written alphabetically, such as "bloat-index-list" before
        // "bloat-table-list".
        std::ranges::sort(out);
        server.clear_requests();
        return out;
    }
    using List = std::vector<std::string>;
};

TEST_F(Sent, RefreshSendsTheSelectedViewsRequests) {
    Database& d = db(5);
    // The space tab matters only when the main tab is Space: its overview loads db-info, while
    // bloating and freezing load their own presets. For the other rows it is just a fixed filler
    // value.
    const struct {
        DatabaseTab tab;
        space::SpaceTab space;
        List expected;
    } cases[] = {
        {DatabaseTab::Info, space::SpaceTab::Overview, {"db-info"}},
        {DatabaseTab::Sql, space::SpaceTab::Overview, {"db-info"}},
        {DatabaseTab::Space, space::SpaceTab::Overview, {"db-info"}},
        {DatabaseTab::Space, space::SpaceTab::Bloating, {"bloat-index-list", "bloat-table-list"}},
        {DatabaseTab::Space, space::SpaceTab::Freezing, {"frozen-xid-table-horizon"}},
        {DatabaseTab::Sessions, space::SpaceTab::Overview, {"active-sessions"}},
        {DatabaseTab::Profiling, space::SpaceTab::Overview, {"sql-profile-queries"}},
    };
    for (const auto& c : cases) {
        d.tab = c.tab;
        d.space.tab = c.space;
        d.refresh();
        EXPECT_EQ(presets(c.expected.size()), c.expected) << static_cast<int>(c.tab);
    }
    // The loop left requests in these slots. They are emptied so that a filled slot after the
    // Plans refresh can only come from that refresh.
    d.info_request.reset();
    d.sessions.list_request.reset();
    d.profiling.list_request.reset();
    d.space.bloat.tables.request.reset();
    d.space.bloat.indexes.request.reset();
    d.space.horizons.request.reset();
    d.tab = DatabaseTab::Plans;
    d.refresh();
    EXPECT_FALSE(d.info_request || d.sessions.list_request || d.profiling.list_request || d.space.bloat.tables.request ||
                 d.space.bloat.indexes.request || d.space.horizons.request)
        << "plans sends nothing";
    d.tab = DatabaseTab::Info;
    // Silence cannot be waited for directly, so a request that is known to be sent follows it, and
    // a stray one from Plans that had arrived by then would appear in the same list.
    d.refresh();  // a marker: only it may arrive
    EXPECT_EQ(presets(1), List{"db-info"});
}

TEST_F(Sent, TabClicksFollowTheRowsState) {
    Database& d = db(5);
    click_tab(d, DatabaseTab::Info);
    EXPECT_EQ(presets(1), List{"db-info"});
    // With the row open, clicks on Space, Info, Plans and SQL add nothing, so the single request
    // seen after the five clicks belongs to Sessions. Sessions and Profiling load on a click even
    // while the row is open.
    d.header_mut().opened = true;
    click_tab(d, DatabaseTab::Space);
    click_tab(d, DatabaseTab::Info);
    click_tab(d, DatabaseTab::Plans);
    click_tab(d, DatabaseTab::Sql);
    click_tab(d, DatabaseTab::Sessions);
    EXPECT_EQ(d.tab, DatabaseTab::Sessions);
    EXPECT_EQ(presets(1), List{"active-sessions"}) << "info and space send nothing while the row is open";
    click_tab(d, DatabaseTab::Profiling);
    EXPECT_EQ(presets(1), List{"sql-profile-queries"});
    // Closing the row again brings the load back: the same Space click that was silent above now
    // sends db-info.
    d.header_mut().opened = false;
    click_tab(d, DatabaseTab::Space);
    EXPECT_EQ(presets(1), List{"db-info"});
    EXPECT_EQ(d.tab, DatabaseTab::Space);
}

TEST_F(Sent, FirstShowAndExpandAllLoadOnlyACollapsedRow) {
    Database& d = db(5);
    d.header_mut().opened = true;
    // Makes the next run_first_show count as the first one again. Without it, the missing request
    // could be due to an earlier show rather than to the open row.
    d.reset_init();
    node_panel::run_first_show(d);
    EXPECT_FALSE(d.info_request);
    d.header_mut().opened = false;
    d.reset_init();
    node_panel::run_first_show(d);
    EXPECT_EQ(presets(1), List{"db-info"});
    // Set again so that expand_all() starts from a collapsed row, whatever the first show did to
    // the flag.
    d.header_mut().opened = false;
    d.expand_all();
    EXPECT_TRUE(d.header().opened);
    // Expanding opens the Schemas child too, which lists its schemas.
    EXPECT_EQ(presets(2), (List{"db-info", "schema-list"}));
}

TEST_F(DatabaseFixture, TabStripShowsSqlWithTheConsole) {
    dbs(R"([{"oid":5,"name":"d"}])");
    test::GuiHarness gui;
    Tree tree{agent};
    std::string text;
    gui.frame([&] {
        ui::Window w("##w");
        text = test::capture_text([&] { db(5).show_side(tree, info_rows::english()); });
    });
    EXPECT_EQ(text, "Info SQL Space Sessions Plans Profiling");
}

TEST_F(DatabaseFixture, InformationViewShowsOwnerStatisticsAndSpecialSettings) {
    // The data covers the display rules: an empty size, a zero counter, a setting without "=", a
    // setting with two, an entry without a role, and a role_oid of 5 that equals the database's
    // own oid.
    dbs(R"([{"oid":5,"name":"d","owner":10,"db_size":"","conflicts":0,"deadlocks":3,"temp_files":7,)"
        R"("special_settings":[{"role_oid":11,"db_oid":5,"set_config":["search_path=sales, public","bad"]},)"
        R"({"db_oid":5,"set_config":["x=1=2"]},{"role_oid":5,"set_config":[]}]}])");
    const DatabaseRef kept = inst->db_map->at(5);  // outlives the instance below
    Database& d = *kept;
    EXPECT_FALSE(find_owner(d.role_maps, 10)) << "no owner before the role list";
    roles(R"([{"oid":10,"rolname":"alice","rolcanlogin":true},{"oid":11,"rolname":"app"}])");
    // The login flag decides the map: alice can log in and is stored under users, app has no flag
    // and is stored under roles. find_owner searches both.
    EXPECT_EQ(find_owner(d.role_maps, 10), inst->role_maps->users.at(10));
    EXPECT_EQ(find_owner(d.role_maps, 11), inst->role_maps->roles.at(11)) << "roles after users";

    test::GuiHarness gui;
    Tree tree{agent};
    std::string text;
    auto draw = [&] {
        ImGui::SetNextWindowSize({900, 700});
        ui::Window w("##w");
        text = test::capture_text([&] { d.show(tree, info_rows::english()); });
    };
    // Each frame overwrites text, so the checks read the second frame, after the layout has had
    // one frame to settle.
    gui.frames(2, draw);
    // Links are drawn, not logged: the owner and role 11 leave no text.
    EXPECT_NE(text.find("OID 5"), std::string::npos) << text;
    EXPECT_NE(text.find("Owner"), std::string::npos);
    EXPECT_EQ(text.find("db_size"), std::string::npos) << "an empty size hides its row";
    // Zero is a value and stays visible, unlike the empty size above and the absent stats_age
    // below.
    EXPECT_NE(text.find("conflicts 0"), std::string::npos);
    EXPECT_NE(text.find("deadlocks 3"), std::string::npos);
    EXPECT_NE(text.find("temp_files 7"), std::string::npos);
    EXPECT_EQ(text.find("stats_age"), std::string::npos);
    EXPECT_NE(text.find("Special Settings"), std::string::npos);
    // Three entries, two with a role: the link to "app" and the own oid.
    std::size_t roles_shown = 0;
    // Counts the captions: the first entry has role 11 and the third has role 5, while the second
    // has none, which gives 2.
    for (std::size_t at = text.find("Role"); at != std::string::npos; at = text.find("Role", at + 1)) ++roles_shown;
    EXPECT_EQ(roles_shown, 2u);
    EXPECT_NE(text.find("Role d"), std::string::npos) << "the own oid shows the database's own name";

    // The split is at the first "=" only, so "x=1=2" gives the name "x" and the value "1=2".
    const auto [name, value] = split_setting("search_path=sales, public");
    EXPECT_EQ(name, "search_path");
    EXPECT_EQ(value, "sales, public");
    EXPECT_EQ(split_setting("x=1=2").second, "1=2");

    // The database is kept alive by kept while the instance and its role maps go away. Drawing
    // must then cope with a role link that leads nowhere.
    inst.reset();
    gui.frames(2, draw);
    EXPECT_NE(text.find("Owner"), std::string::npos) << "the caption alone once the instance is gone";
}

TEST_F(DatabaseFixture, WholePageDrawsEveryTabAndRequestState) {
    // The name and the setting contain printf specifiers and ImGui's "##" id marker. They must
    // come out unchanged, which fails if server text is used as a format string or a label. Role
    // 99 is unknown, so that path is drawn too.
    dbs(R"([{"oid":5,"name":"%s%n##x","special_settings":[{"role_oid":99,"set_config":["%n=%s"]}]}])");
    Database& d = db(5);
    test::GuiHarness gui;
    Tree tree{agent};
    auto draw = [&] {
        ImGui::SetNextWindowSize({900, 700});
        ui::Window w("##w");
        d.show_panel(tree, info_rows::russian());
    };
    d.set_init();  // already shown: the page sends no db-info of its own
    // Keeps the sending end, so the page is first drawn with db-info still pending and then, after
    // the send below, with it failed.
    auto waiting = testing::waiting("db-info");
    d.info_request = std::move(waiting.request);
    gui.frames(2, draw);
    waiting.sender.send(http_reply(500, "boom", "Internal Server Error"));
    // Each tab's own view is what the page draws under the tab strip.
    std::map<DatabaseTab, std::string> shown;
    for (const DatabaseTab tab : {DatabaseTab::Info, DatabaseTab::Sql, DatabaseTab::Space, DatabaseTab::Sessions,
                                  DatabaseTab::Plans, DatabaseTab::Profiling}) {
        d.tab = tab;
        // Two plain frames let the newly selected view settle before the frame whose text is
        // captured.
        gui.frames(2, draw);
        std::string text;
        gui.frame([&] {
            ImGui::SetNextWindowSize({900, 700});
            ui::Window w("##w");
            // Popups and tooltips end ImGui's log; a clipboard log keeps the
            // text up to there.
            ImGui::LogToClipboard(0);
            d.show_panel(tree, info_rows::russian());
            ImGui::LogFinish();
            text = ImGui::GetClipboardText();
        });
        shown[tab] = text;
    }
    // The error is the HTTP reason, not the body "boom", and the request is still held after all
    // the tabs have been drawn.
    EXPECT_EQ(d.info_request->error, "Internal Server Error");
    const info_rows::Language& ru = info_rows::russian();
    const auto tr = [&](const char* key) { return std::string(info_rows::tr_or_missing(ru, key)); };
    // A mark of each tab's own view, found in that tab only, and what else it
    // must draw (server texts as they are).
    const struct {
        DatabaseTab tab;
        std::string mark;
        std::vector<std::string> also;
    } views[] = {
        {DatabaseTab::Info, "OID 5", {"| { %n } | { %s } |", tr("special_settings")}},
        {DatabaseTab::Sql, "[ " + tr("execute_sql") + " ]", {tr("single_queries"), "{ %s%n }"}},
        {DatabaseTab::Space, tr("space_tab_overview"), {tr("space_tab_bloating"), tr("space_tab_freezing")}},
        {DatabaseTab::Sessions, "### " + tr("sessions") + " ###", {"[ " + tr("clear_filters") + " ]", "PID"}},
        {DatabaseTab::Plans, "[ " + tr("load") + " ]", {tr("explain")}},
        {DatabaseTab::Profiling, tr("query_started"), {"[ " + tr("clear_filters") + " ]", "PID"}},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(static_cast<int>(v.tab));
        const std::string& text = shown.at(v.tab);
        EXPECT_NE(text.find(" %s%n##x "), std::string::npos) << "the page's own header: " << text;
        EXPECT_NE(text.find(v.mark), std::string::npos) << text;
        for (const std::string& part : v.also) EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
        for (const auto& other : views)
            if (other.tab != v.tab) {
                EXPECT_EQ(text.find(other.mark), std::string::npos) << other.mark << " in " << text;
            }
    }
}

TEST_F(DatabaseFixture, ExplainHandOverOpensThePlansTab) {
    dbs(R"([{"oid":5,"name":"d"}])");
    Database& d = db(5);
    // An older query in the form shows that the handed-over one replaces it.
    d.plans.form.sql_query = "old";
    *d.sessions.pending_explain_sql = "select 1";
    // Taking the query moves it into the plan form, switches the tab and empties the shared cell.
    // The second call then finds nothing and returns false, so a query is handed over once and
    // does not pull the user back to Plans on later frames.
    EXPECT_TRUE(take_explain_query(d));
    EXPECT_EQ(d.plans.form.sql_query, "select 1");
    EXPECT_EQ(d.tab, DatabaseTab::Plans);
    EXPECT_FALSE(*d.explain_query);
    EXPECT_FALSE(take_explain_query(d));
}

TEST_F(DatabaseFixture, RoleOidLabelsAndTexts) {
    roles(R"([{"oid":10,"rolname":"alice","rolcanlogin":true},{"oid":11,"rolname":"app"}])");
    const RoleMapsLink maps = inst->role_maps;
    // A default link reaches no role maps, which stands for an instance that is gone.
    const RoleMapsLink gone;
    const role::OwnRole own{"me", 42};
    // Puts the role into edit mode with a changed name, so the cases can show that labels use the
    // edited name rather than the stored one.
    inst->role_maps->roles.at(11)->header_mut().info.start_edit();
    inst->role_maps->roles.at(11)->header_mut().info.edit().name = "app_edited";
    // label and text differ in their fallbacks. Without role maps the label still knows "public"
    // for 0 and the own role, while the text drops to the bare number, "0" or "42". An unknown oid
    // gives "OID16384" as a label and "16384" as text. Only a role found in the maps becomes a
    // link.
    const struct {
        std::uint64_t oid;
        bool reachable;
        std::string label;
        bool link;
        std::string text;
    } cases[] = {
        {0, true, "public", false, "public"},
        {0, false, "public", false, "0"},
        {42, true, "me", false, "me"},
        {42, false, "me", false, "42"},
        {10, true, "alice", true, "alice"},
        {11, true, "app_edited", true, "app_edited"},
        {16384, true, "OID16384", false, "16384"},
        {16384, false, "OID16384", false, "16384"},
        {10, false, "OID10", false, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oid);
        const RoleMapsLink& link = c.reachable ? maps : gone;
        const role::RoleOidShown shown = role::role_oid_shown(c.oid, own, link);
        EXPECT_EQ(shown.text, c.label);
        EXPECT_EQ(static_cast<bool>(shown.role), c.link);
        EXPECT_EQ(role::role_oid_text(c.oid, own, link), c.text);
    }

    // A click on the link selects the role node.
    test::GuiHarness gui;
    Tree tree{agent};
    ImGuiID link_id = 0;
    auto draw = [&] {
        ui::Window w("##w");
        // ImGui ids depend on the window, so the id is computed inside it, from the same number
        // the label is given. The first frame below fills it in before activate() needs it.
        link_id = ImGui::GetCurrentWindow()->GetID(11);
        role::role_oid_label(11, own, tree, maps);
    };
    gui.frame(draw);
    gui.activate(link_id, draw);
    gui.frame(draw);
    EXPECT_EQ(tree.current(), inst->role_maps->roles.at(11));
}

TEST_F(DatabaseFixture, DatabasesListsInReplyOrderWithOwnersOnceRolesArrive) {
    // The oids 30, 20, 40 and the names zeta, alpha, beta are sorted in neither way, so any
    // sorting of the list would show. Owner 99 is in no role list and stays blank throughout.
    dbs(R"([{"oid":30,"name":"zeta","owner":10,"comment":"z"},{"oid":20,"name":"alpha","owner":11},)"
        R"({"oid":40,"name":"beta","owner":99}])");
    DatabaseTotal& t = total();
    auto rows = [&] {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < t.children().size(); ++i) {
            // Owners are looked up on each call, so roles that arrive later appear without a new
            // database list. The row's db is dereferenced unchecked, so this helper is used only
            // while each child is still in db_map.
            const DatabaseListRow row = database_list_row(t, *inst->db_map, i);
            out.push_back(row.db->name() + "/" + (row.owner ? row.owner->name() : "") + "/" + row.db->comment());
        }
        return out;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(rows(), (List{"zeta//z", "alpha//", "beta//"}));
    // Both fields are edited, yet only the name is expected to change in the list; the comment
    // column keeps the stored "z".
    db(30).header_mut().info.start_edit();
    db(30).header_mut().info.edit().name = "zeta2";
    db(30).header_mut().info.edit().comment = "edited";
    roles(R"([{"oid":10,"rolname":"alice","rolcanlogin":true},{"oid":11,"rolname":"app"}])");
    EXPECT_EQ(rows(), (List{"zeta2/alice/z", "alpha/app/", "beta//"})) << "the stored comment, the edited name";

    test::GuiHarness gui;
    Tree tree{agent};
    std::string text;
    auto draw = [&] {
        ImGui::SetNextWindowSize({900, 700});
        ui::Window w("##w");
        text = test::capture_text([&] {
            t.show_header(tree, info_rows::english());
            t.show(tree, info_rows::english());
        });
    };
    gui.frames(2, draw);
    EXPECT_NE(text.find("Databases"), std::string::npos) << text;
    EXPECT_NE(text.find("| Name | OID | Owner | Comment |"), std::string::npos) << text;
    EXPECT_LT(text.find("30"), text.find("20")) << "reply order";

    // A child the index no longer holds gets no row, not an empty one.
    inst->db_map->erase(20);
    // Only the index loses the entry; the child at position 1 remains. The listed values are
    // positions among the children, not oids, so 0 and 2 stand for databases 30 and 40.
    gui.frames(2, draw);
    const auto listed = listed_databases(t, *inst->db_map);
    EXPECT_EQ(std::vector<std::uint32_t>(listed.begin(), listed.end()), (std::vector<std::uint32_t>{0, 2}));
    // Rebuilds the table's id as ImGui does: the window name is hashed first and seeds the hash of
    // the table name. Both strings must match the ones used for drawing.
    const ImGuiTable* table = ImGui::TableFindByID(ImHashStr("##databases", 0, ImHashStr("##w")));
    ASSERT_NE(table, nullptr);
    // CurrentRow counts from zero, so 2 is the third row.
    EXPECT_EQ(table->CurrentRow, 2) << "the header and two rows";
    EXPECT_EQ(text.find("| 20 |"), std::string::npos) << text;
    EXPECT_NE(text.find("| 40 |"), std::string::npos) << text;

    // An empty list removes all rows but keeps the databases node itself, which t still refers to,
    // and its table header.
    dbs("[]");
    gui.frames(2, draw);
    EXPECT_NE(text.find("| Name | OID | Owner | Comment |"), std::string::npos) << "the header row alone";
    EXPECT_EQ(text.find("30"), std::string::npos) << text;
}

}  // namespace
}  // namespace velk::tree::instance::database
