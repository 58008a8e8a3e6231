// The instance space tab against the test agent: what each sub-tab and
// switch click sends, the freezing view filled from replies shaped like a
// PostgreSQL 15 server's, and the bloating view of every database.
#include "tree/instance/space/space_tab.h"

#include "info_rows/language.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "tree/tree.h"
#include "ui/scope.h"

#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velk::tree::instance {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;

// The settings' values are strings even where they hold numbers, and the view is expected to print
// them unchanged.
const std::string kSettings = envelope(
    R"([{"name":"autovacuum","setting":"on"},{"name":"autovacuum_freeze_max_age","setting":"200000000"},)"
    R"({"name":"autovacuum_multixact_freeze_max_age","setting":"400000000"},)"
    R"({"name":"vacuum_failsafe_age","setting":"1600000000"},{"name":"vacuum_freeze_min_age","setting":"50000000"},)"
    R"({"name":"vacuum_freeze_table_age","setting":"150000000"}])");
const std::string kXids =
    envelope(R"({"pid":26748,"src":"backend_xid","active_horizon":35738,"available_xids":2147447909})");
// The two rows differ on purpose: one names its table under "table", the other under "table_oid",
// and the second has a null wait event and a whole number as its percentage.
const std::string kVacuums = envelope(
    R"([{"db_oid":16389,"duration":"00:00:12.418","index_vacuum_count":0,"mode":"VACUUM","phase":"vacuuming heap",)"
    R"("pid":26995,"scanned":"64 MB","scanned_pct":99.52,"table":"sales.orders","table_size":"64 MB",)"
    R"("total_size":"82 MB","vacuumed":"61 MB","vacuumed_pct":95.31,"wait_event":"Timeout: VacuumDelay",)"
    R"("work_mem_usage":3.2},)"
    R"({"db_oid":16390,"duration":"00:03:41.07","index_vacuum_count":1,"mode":"AUTOVACUUM",)"
    R"("phase":"vacuuming indexes","pid":27169,"scanned":"1.2 GB","scanned_pct":100,"table_oid":"public.events",)"
    R"("table_size":"1.2 GB","total_size":"1.6 GB","vacuumed":"410 MB","vacuumed_pct":33.4,"wait_event":null,)"
    R"("work_mem_usage":61.5}])");
// Each horizon is current_xid minus datfrozenxid, as in 35873 - 717 = 35156. The row of 16389 has
// a frozen xid of 0 and so the full 35873. The oids 1 and 4 get no node in these tests.
const std::string kHorizons = envelope(
    R"([{"db_oid":5,"current_xid":35873,"datfrozenxid":717,"horizon":35156},)"
    R"({"db_oid":1,"current_xid":35873,"datfrozenxid":717,"horizon":35156},)"
    R"({"db_oid":4,"current_xid":35873,"datfrozenxid":717,"horizon":35156},)"
    R"({"db_oid":16389,"current_xid":35873,"datfrozenxid":0,"horizon":35873},)"
    R"({"db_oid":16390,"current_xid":35873,"datfrozenxid":717,"horizon":35156}])");
// A single bloat row without a key for the table's own oid. Its 851968 wasted bytes are 832 *
// 1024, which the view shows as 832 KiB.
constexpr const char* kOrders =
    R"({"db_oid":16389,"schemaname":"sales","tablename":"orders","tbloat":1.3,"wastedbytes":851968})";

// Spells out the exact request text. Bodies are compared as strings, so the order of the keys
// matters, and the ticket must be the "T" that the fixture sets.
std::string body_of(std::string_view preset, std::string_view dbname) {
    return R"({"name":")" + std::string(preset) + R"(","conn_str":{"host":"127.0.0.1","port":5432,"dbname":")" +
           std::string(dbname) + R"(","user":"velk"},"ticket":"T"})";
}

// Requests sent at once arrive in any order: they are told apart by body.
std::vector<std::string> bodies(const std::vector<test::RecordedRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.body);
    std::ranges::sort(out);
    return out;
}
// Sorted like the recorded bodies, so that two lists compare equal whatever the order of arrival,
// while a request that is missing or sent twice still shows.
std::vector<std::string> bodies_of(std::initializer_list<std::pair<std::string_view, std::string_view>> sends) {
    std::vector<std::string> out;
    for (const auto& [preset, dbname] : sends) out.push_back(body_of(preset, dbname));
    std::ranges::sort(out);
    return out;
}

// Joins an instance under a host node, a test agent and a GUI harness. The host, the instance and
// the tree share one agent handle, so agent has to be declared before them, and a port or ticket
// set in the constructor reaches them all.
struct SpaceTab : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Node> host = std::make_shared<Node>(
        NodeHeader({3, 1, 0, NodeType::Host}, "h", "", net::make_address("127.0.0.1", 22), agent));
    std::shared_ptr<Instance> inst = std::make_shared<Instance>(
        NodeHeader({7, 3, 7, NodeType::Instance}, "main", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, host, NodeWeak());
    Tree tree{agent};
    test::GuiHarness gui;
    std::string text;
    ImVec2 window{1200, 700};

    SpaceTab() {
        agent->ticket = "T";
        agent->login_open = false;
        agent->port = server.port();
    }
    // The database list, and the requests it sends itself taken off.
    void dbs(std::string output, std::size_t sends) {
        // Taking the list also sends requests, among them the four freezing ones and two bloat
        // lists for each database. `sends` is how many to wait for. Clearing the record only after
        // they have arrived and settled lets a test count its own requests from zero.
        inst->db_request = answered("db-list", http_reply(200, envelope(output)));
        inst->poll_tree();
        EXPECT_TRUE(server.wait_for_requests(sends));
        settle();
        server.clear_requests();
    }
    // The list is deliberately not in order of oid. Its 11 requests include six bloat lists, two
    // for each of the three databases.
    void three_dbs() {
        dbs(R"([{"oid":16390,"name":"analytics"},{"oid":5,"name":"postgres"},{"oid":16389,"name":"shop"}])", 11);
    }
    database::Database& db(std::uint64_t oid) { return *inst->db_map->at(oid); }
    // Draws the same window as frame() but leaves `text` alone. Both must call it "##w", because
    // the ids computed below are hashed from that name.
    void draw() {
        ImGui::SetNextWindowSize(window);
        ui::Window w("##w");
        show_instance_space(*inst, tree, info_rows::english());
    }
    void frame() {
        gui.frame([&] {
            ImGui::SetNextWindowSize(window);
            ui::Window w("##w");
            text = test::capture_text([&] { show_instance_space(*inst, tree, info_rows::english()); });
        });
    }
    // Frames until every freezing and bloat request has its reply.
    void settle() {
        // Empty slots are skipped, so this works whichever requests are under way. The overview's
        // request is not waited for. A failed ASSERT here leaves only this method, and the test
        // itself goes on.
        InstanceSpace& s = *inst->space;
        for (auto* r : {&s.frozen_settings_request, &s.avail_xids_request, &s.vacuum_request, &s.db_horizons_request})
            if (*r) {
                ASSERT_NE(test::wait_for_reply(**r), nullptr);
            }
        for (auto& [oid, d] : *inst->db_map) {
            if (d->space.bloat.tables.request) {
                ASSERT_NE(test::wait_for_reply(*d->space.bloat.tables.request), nullptr);
            }
            if (d->space.bloat.indexes.request) {
                ASSERT_NE(test::wait_for_reply(*d->space.bloat.indexes.request), nullptr);
            }
        }
        // Waiting only brings the replies in; it is the frames that apply them. The second
        // overwrites `text`, so what a test reads was drawn after a complete frame had already
        // run.
        frame();
        frame();
    }
    bool shows(std::string_view part) const { return text.find(part) != std::string::npos; }
    // Rebuilds the id that ImGui gives a label: the window's name is hashed first, then an integer
    // key as PushID(int) would add it, then the caption. "Bloating" and "Indexes" share key 1 and
    // differ only by caption.
    static ImGuiID label_id(int key, std::string_view caption) {
        ImGuiID seed = ImHashStr("##w");
        seed = ImHashData(&key, sizeof key, seed);
        return ImHashStr(caption.data(), caption.size(), seed);
    }
    void click(int key, std::string_view caption) {
        gui.activate(label_id(key, caption), [&] { draw(); });
    }
    // For items without a caption, such as the links in table rows, where the caller works out the
    // id itself.
    void activate(ImGuiID id) {
        gui.activate(id, [&] { draw(); });
    }
    // Requests in sending order; waits for `count` of them.
    std::vector<test::RecordedRequest> sent(std::size_t count) {
        // EXPECT and not ASSERT, since an ASSERT can't be used in a function that returns a value.
        // Sorting by connection restores the sending order, and clearing the record means that
        // each call returns only what came since the last one.
        EXPECT_TRUE(server.wait_for_requests(count));
        auto requests = server.requests();
        std::ranges::sort(requests, {}, &test::RecordedRequest::connection);
        server.clear_requests();
        return requests;
    }
    static std::vector<std::string> presets(const std::vector<test::RecordedRequest>& requests) {
        std::vector<std::string> out;
        for (const auto& r : requests) out.push_back(r.preset);
        return out;
    }
    using List = std::vector<std::string>;
};

TEST_F(SpaceTab, SubTabClicksSendTheirPresetsAlsoWhenAlreadySelected) {
    server.on_other({200, "OK", envelope("[]")});
    three_dbs();
    frame();
    // The second round repeats the clicks when replies have already been loaded, so a view that
    // fetched its data only once would fail here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        click(0, "Overview");
        EXPECT_EQ(presets(sent(1)), List{"inst-space"});

        click(1, "Bloating");
        EXPECT_EQ(inst->space->tab, 1);
        // Two lists for three databases make six requests, each under its own database's name. The
        // freezing requests below go to "velk" instead, because they concern the whole instance.
        EXPECT_EQ(bodies(sent(6)), bodies_of({{"bloat-table-list", "postgres"},
                                              {"bloat-index-list", "postgres"},
                                              {"bloat-table-list", "shop"},
                                              {"bloat-index-list", "shop"},
                                              {"bloat-table-list", "analytics"},
                                              {"bloat-index-list", "analytics"}}));

        // Puts one stale entry in each of the four places, to show that the click itself empties
        // them and doesn't leave old figures up until the replies come.
        inst->space->avail_xids = AvailableXids{};
        inst->space->vacuum_list = {VacuumMonitoring{}};
        inst->space->db_horizons = {FrozenHorizonDB{}};
        inst->space->frozen_settings = {FrozenSetting{}};
        click(2, "Freezing");
        EXPECT_FALSE(inst->space->avail_xids);
        EXPECT_TRUE(inst->space->vacuum_list.empty());
        EXPECT_TRUE(inst->space->db_horizons.empty());
        EXPECT_TRUE(inst->space->frozen_settings.empty());
        EXPECT_EQ(bodies(sent(4)), bodies_of({{"frozen-xid-settings", "velk"},
                                              {"avail-xids-by-tran", "velk"},
                                              {"vacuum-monitoring", "velk"},
                                              {"frozen-xid-db-horizon", "velk"}}));
        // Lets the bloat and freezing replies of this round finish, so that none is still open
        // when the next round starts clicking.
        settle();
    }

    // The overview's switch draws the other chart at once and sends nothing.
    click(0, "Overview");
    // Takes the overview request of the click above off the record; otherwise it would count
    // against the zero expected at the end.
    sent(1);
    click(1, "Tablespaces");
    EXPECT_EQ(inst->space->overview_view, 1);
    click(0, "Databases");
    EXPECT_EQ(inst->space->overview_view, 0);
    frame();
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SpaceTab, TheBloatSwitchSendsItsListToEveryDatabaseUnderItsStoredName) {
    server.on_other({200, "OK", envelope("[]")});
    three_dbs();
    // Sets the tab directly, because a click on it would send both lists and mix them with those
    // of the switch.
    inst->space->tab = 1;
    frame();
    // A half-typed rename must not reach the server as a database that does
    // not exist: the requests keep the stored name, the link shows the edit.
    db(16389).header_mut().info.edit().name = "sho";
    click(1, "Indexes");
    EXPECT_EQ(inst->space->bloat_view, 1);
    // Expects "shop" although the edited name is now "sho", which is how a request built from the
    // edit would be caught.
    const auto all_indexes = bodies_of(
        {{"bloat-index-list", "postgres"}, {"bloat-index-list", "shop"}, {"bloat-index-list", "analytics"}});
    EXPECT_EQ(bodies(sent(3)), all_indexes);
    click(1, "Indexes");
    EXPECT_EQ(bodies(sent(3)), all_indexes) << "also when already chosen";
    click(0, "Tables");
    EXPECT_EQ(bodies(sent(3)), bodies_of({{"bloat-table-list", "postgres"},
                                          {"bloat-table-list", "shop"},
                                          {"bloat-table-list", "analytics"}}));
    // Unlike the switch, which sends the chosen list only, this sends both, so six requests
    // arrive. The counts of exactly one rule out a list sent twice in place of another.
    request_all_bloat_lists(*inst);
    const auto all = bodies(sent(6));
    EXPECT_EQ(std::ranges::count(all, body_of("bloat-table-list", "shop")), 1);
    EXPECT_EQ(std::ranges::count(all, body_of("bloat-index-list", "shop")), 1);
}

TEST_F(SpaceTab, TheFreezingViewShowsWhatAPostgres15ServerReports) {
    // The replies have to be in place before three_dbs(), because the database list itself sends
    // the freezing requests and no tab is clicked in this test.
    server.on_other({200, "OK", envelope("[]")});
    server.on_preset("frozen-xid-settings", {200, "OK", kSettings});
    server.on_preset("avail-xids-by-tran", {200, "OK", kXids});
    server.on_preset("vacuum-monitoring", {200, "OK", kVacuums});
    server.on_preset("frozen-xid-db-horizon", {200, "OK", kHorizons});
    three_dbs();
    inst->space->tab = 2;
    frame();
    EXPECT_TRUE(shows("### Settings ###\nautovacuum on\n")) << text;
    EXPECT_TRUE(shows("\nvacuum_freeze_min_age 50000000\n")) << text;
    EXPECT_TRUE(shows("\nautovacuum_multixact_freeze_max_age 400000000\n")) << text;
    EXPECT_TRUE(shows("### Available XIDs for Active Backends ###\nPID 26748\nSource backend_xid\nActive Horizon 35738\n"
                      "Available XIDs for Active Backends 2147447909\n### Vacuum Monitoring ###\n> 26995\n"
                      "    DB OID 16389\n"))
        << text;
    // Both "table" and "table_oid" end up in the Table OID row. The percentages print without
    // padding: 99.52 stays as it is and 100 gets no decimals.
    EXPECT_TRUE(shows("\n    Scanned, % 99.52\n    Table OID sales.orders\n")) << text;
    EXPECT_TRUE(shows("\n    Wait Event Timeout: VacuumDelay\n")) << text;
    EXPECT_TRUE(shows("\n> 27169\n")) << text;
    EXPECT_TRUE(shows("\n    Scanned, % 100\n    Table OID public.events\n")) << text;
    EXPECT_FALSE(shows("Wait Event \n")) << "null is no row";
    // Names are links (drawn outside the log); unknown oids are numbers.
    EXPECT_TRUE(shows("| Database | Current XID | Frozen XID | Horizon |\n| | 35873 | 717 | 35156 |\n"
                      "| 1 | 35873 | 717 | 35156 |\n| 4 | 35873 | 717 | 35156 |\n| | 35873 | 0 | 35873 |\n"
                      "| | 35873 | 717 | 35156 |"))
        << text;

    // A database's name is a link to its node; an unknown oid is no link.
    // The sections above go, so that the table is in view.
    inst->space->frozen_settings.clear();
    inst->space->avail_xids.reset();
    inst->space->vacuum_list.clear();
    // A link's id is its row number hashed into the table's id, which in turn is hashed into the
    // window's. The rows keep the order of the reply: 0 is oid 5, 3 is 16389 and 4 is 16390.
    const ImGuiID table = ImHashStr("##db_horizons", 0, ImHashStr("##w"));
    for (const auto& [row, oid] : {std::pair{3, 16389}, std::pair{0, 5}, std::pair{4, 16390}}) {
        activate(ImHashData(&row, sizeof row, table));
        EXPECT_EQ(tree.current(), inst->db_map->at(static_cast<std::uint64_t>(oid))) << oid;
    }
    // Row 1 holds oid 1, which has no node. Activating it must add nothing to the history, which
    // also shows that the current node didn't move.
    const std::size_t history = tree.history.size();
    const int unknown = 1;
    activate(ImHashData(&unknown, sizeof unknown, table));
    EXPECT_EQ(tree.history.size(), history);
}

// Sets four outcomes side by side: a null output is no figure and no failure, a 500 leaves the
// request in its slot, code 3 reports a message and opens the login, and code 1 is kept as a
// failure without a message.
TEST_F(SpaceTab, EmptyFiguresDrawNoSectionAndFailuresKeepTheirMark) {
    server.on_other({200, "OK", envelope("[]")});
    server.on_preset("avail-xids-by-tran", {200, "OK", envelope("null")});
    server.on_preset("frozen-xid-db-horizon", {500, "Internal Server Error", ""});
    server.on_preset("vacuum-monitoring", {200, "OK", R"({"result_code":3,"output":"denied"})"});
    server.on_preset("frozen-xid-settings", {200, "OK", R"({"result_code":1,"output":"no access"})"});
    three_dbs();
    inst->space->tab = 2;
    frame();
    EXPECT_EQ(agent->messages, (std::vector<agent::Message>{{"denied", 3}}));
    EXPECT_EQ(agent->ticket, "");
    EXPECT_TRUE(agent->login_open);
    // Resets the message and the login state by hand, so that the frames below show whether a kept
    // failure is reported again each time it is drawn.
    agent->messages.clear();
    agent->ticket = "T";
    agent->login_open = false;
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(shows("Available XIDs")) << text;
        EXPECT_FALSE(shows("Vacuum Monitoring")) << text;
        EXPECT_FALSE(shows("Settings")) << text;
        EXPECT_FALSE(shows("Current XID")) << "the failed horizons' mark stands alone: " << text;
    }
    EXPECT_TRUE(inst->space->db_horizons_request);
    EXPECT_TRUE(inst->space->frozen_settings_failure);
    EXPECT_TRUE(inst->space->vacuum_failure);
    EXPECT_TRUE(agent->messages.empty()) << "the settings' code leaves the login alone";

    // Now both lists succeed but are empty. The new click clears the old vacuum failure, yet the
    // two views differ: an empty vacuum list draws no section, while an empty horizon list still
    // draws its table header.
    server.on_preset("vacuum-monitoring", {200, "OK", envelope("[]")});
    server.on_preset("frozen-xid-db-horizon", {200, "OK", envelope("[]")});
    click(2, "Freezing");
    settle();
    EXPECT_FALSE(inst->space->vacuum_failure);
    EXPECT_FALSE(shows("Vacuum Monitoring")) << text;
    EXPECT_TRUE(shows("| Database | Current XID | Frozen XID | Horizon |")) << "an empty list shows its header: " << text;
}

TEST_F(SpaceTab, TheBloatingViewListsOnlyDatabasesWithRowsEachInItsOwnScope) {
    server.on_other({200, "OK", envelope("[]")});
    // Only the table list of shop gets a row. Returning nullopt passes the other requests on to
    // the empty list set above, so postgres and analytics have nothing to show.
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        if (r.preset == "bloat-table-list" && r.body.find(R"("dbname":"shop")") != std::string::npos)
            return test::FixtureReply{200, "OK", envelope(std::string("[") + kOrders + "]")};
        return std::nullopt;
    });
    three_dbs();
    inst->space->tab = 1;
    frame();
    // Compares the whole text, so a heading or an empty table for another database would fail. The
    // OID column shows the row's db_oid, and the link to shop is missing because links are drawn
    // outside the log.
    EXPECT_EQ(text, "Overview Bloating Freezing\nTables Indexes\n| Schema | Table | OID | Bloat Coeff | Wasted |\n"
                    "| sales | orders | 16389 | 1.3 | 832 KiB |");

    // The link and table of shop live in the scope of "bloat_" and its node.
    ImGuiID scope = ImHashStr("bloat_", 0, ImHashStr("##w"));
    // Folds the 64-bit oid into the int that an ImGui id takes, and has to match the view's own
    // folding. For an oid below 2^31 the shifted half is 0 and the key is the oid itself.
    const std::uint64_t oid = db(16389).header().node_id.oid;
    const int key = static_cast<int>(oid ^ (oid >> 32));
    scope = ImHashData(&key, sizeof key, scope);
    const int link = 0;
    activate(ImHashData(&link, sizeof link, scope));
    EXPECT_EQ(tree.current(), inst->db_map->at(16389));
}

// Bloat lists are sent once for each database, so with an empty list neither the tab nor the
// switch has anything to send, and both clicks must leave the server's count at zero.
TEST_F(SpaceTab, AnInstanceWithoutDatabasesShowsTheSwitchRowAlone) {
    server.on_other({200, "OK", envelope("[]")});
    dbs("[]", 4);
    inst->space->tab = 1;
    frame();
    EXPECT_EQ(text, "Overview Bloating Freezing\nTables Indexes");
    click(1, "Bloating");
    click(1, "Indexes");
    frame();
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace velk::tree::instance
