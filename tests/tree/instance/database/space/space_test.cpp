// A database's space tab: the bloat lists and the tables' frozen-XID
// horizons, their replies, their failures and the clicks that send them.
#include "tree/instance/database/space/database_space.h"
#include "tree/instance/database/space/panel.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"
#include "info_rows/language.h"
#include "ui/fit_table.h"
#include "ui/glyphs.h"
#include "ui/scope.h"

#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>

namespace velk::tree::instance::database::space {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;
namespace indexes = bloat::indexes;
namespace tables = bloat::tables;

// The icon a view draws while its list holds a failure. The tests look for it in the captured
// text, so whether it is present tells whether the failure is still kept.
const std::string kErr{ui::glyph_utf8(0xE4E0)};

// One index record as an object. The first test also cuts pieces out of this text by exact match,
// so a change to its spelling or spacing has to be made in the bad records there too.
constexpr const char* kPgAmop =
    R"({"schemaname":"pg_catalog","tblname":"pg_amop","idxname":"pg_amop_fam_strat_index","real_size":49152,)"
    R"("extra_size":8192,"extra_pct":16.666666666666668,"fillfactor":90,"bloat_size":8192,)"
    R"("bloat_pct":16.666666666666668,"is_na":false,"db_oid":16389})";
// A real PostgreSQL 15 btree estimate: below zero.
constexpr const char* kNegative =
    R"({"schemaname":"sales","tblname":"orders","idxname":"orders_placed_idx","real_size":344064,)"
    R"("extra_size":-425984,"extra_pct":-123.8,"fillfactor":90,"bloat_size":-507904,"bloat_pct":-147.6,)"
    R"("is_na":false,"db_oid":16389})";
// The keys stand in another order than the columns: the view shows schema, table, OID, factor and
// then the size, where 851968 / 1024 gives 832 KiB.
constexpr const char* kOrders =
    R"({"db_oid":16389,"schemaname":"sales","tablename":"orders","tbloat":1.3,"wastedbytes":851968})";

// Joins a row's cells the way the expected strings are written. An empty last cell still gets its
// separator, so such a row ends in "| " with nothing after it.
std::string row_text(const CellTable& cells, std::size_t row) {
    std::string out;
    for (std::size_t c = 0; c < cells.columns(); ++c) {
        if (c) out += " | ";
        out += cells.cell(row, c);
    }
    return out;
}

// The parsers return an error or nothing, so ASSERT_FALSE means the reply was taken. The same two
// lists are used throughout: the rows from the first good replies are what the later failures must
// leave alone.
TEST(BloatLists, ReadRealRowsAndRejectTheWholeListOnOneBadRecord) {
    indexes::IndexBloatList ix;
    ASSERT_FALSE(indexes::parse_bloat_index_reply(ix, envelope(std::string("[") + kPgAmop + "," + kNegative + "]")));
    ASSERT_EQ(ix.cells.rows(), 2u);
    // Sizes are shown in binary units: 49152 / 1024 = 48 and 8192 / 1024 = 8. The percentage
    // 16.666666666666668 is cut after six decimals, not rounded, which would end in 7.
    EXPECT_EQ(row_text(ix.cells, 0),
              "pg_catalog | pg_amop | pg_amop_fam_strat_index | 48 KiB | 90 | 16.666666 | 8 KiB | 16.666666 | 8 KiB");
    // Negative sizes keep their sign and unit: -425984 / 1024 = -416 and -507904 / 1024 = -496. No
    // estimate is clamped to zero.
    EXPECT_EQ(row_text(ix.cells, 1),
              "sales | orders | orders_placed_idx | 336 KiB | 90 | -123.8 | -416 KiB | -147.6 | -496 KiB");
    // The cells hold only display text; the exact byte count stays in the parsed row.
    EXPECT_EQ(ix.rows[1].extra_size, -425984);

    tables::TableBloatList tb;
    // Three shapes in one reply: an object, an array that gives the members by position, and an
    // object with an unknown "oid" member, which is ignored. The last also carries the largest
    // unsigned 64-bit value as its OID, which must come out with every digit.
    ASSERT_FALSE(tables::parse_bloat_table_reply(
        tb, envelope(std::string("[") + kOrders + R"(,[0,"s","t",12,0],{"db_oid":18446744073709551615,)"
                                                  R"("schemaname":"s","tablename":"t","tbloat":2,"wastedbytes":0,"oid":1}])")));
    ASSERT_EQ(tb.cells.rows(), 3u);
    EXPECT_EQ(row_text(tb.cells, 0), "sales | orders | 16389 | 1.3 | 832 KiB");
    EXPECT_EQ(row_text(tb.cells, 1), "s | t | 0 | 12 | 0 B") << "the positional form";
    EXPECT_EQ(row_text(tb.cells, 2), "s | t | 18446744073709551615 | 2 | 0 B");

    const std::string good_index = kPgAmop;
    // Makes a broken copy of the good record by replacing the first match of `from`. If `from` is
    // not found, find() gives npos and replace() throws, so a misspelt case can't quietly test the
    // unchanged record.
    auto with = [&](std::string from, std::string to) {
        std::string out = good_index;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    // One defect per record. 4294967296 is 2^32, one more than an unsigned 32-bit number holds,
    // and 9223372036854775808 is 2^63, one more than a signed 64-bit number holds. The others have
    // a negative or fractional size, a null, a wrong type, a missing member and a repeated one.
    // The two arrays have nine and eleven elements, and both lengths are refused.
    const std::string bad_indexes[] = {
        with(R"("fillfactor":90)", R"("fillfactor":-1)"),
        with(R"("fillfactor":90)", R"("fillfactor":4294967296)"),
        with(R"("real_size":49152)", R"("real_size":-1)"),
        with(R"("real_size":49152)", R"("real_size":1.5)"),
        with(R"("extra_size":8192)", R"("extra_size":9223372036854775808)"),
        with(R"("bloat_pct":16.666666666666668)", R"("bloat_pct":null)"),
        with(R"("idxname":"pg_amop_fam_strat_index")", R"("idxname":5)"),
        with(R"("fillfactor":90,)", ""),
        with(R"("fillfactor":90)", R"("fillfactor":90,"fillfactor":90)"),
        R"([16.6,8192,16389,16.6,8192,90,"i",49152,"s"])",
        R"([16.6,8192,16389,16.6,8192,90,"i",49152,"s","t",1])",
    };
    // The bad record follows a good one on purpose. A parser that stored records as it went would
    // leave one row if it replaced the list or three if it appended; two rows show that nothing
    // was touched.
    for (const std::string& bad : bad_indexes) {
        EXPECT_TRUE(indexes::parse_bloat_index_reply(ix, envelope("[" + good_index + "," + bad + "]"))) << bad;
        EXPECT_EQ(ix.rows.size(), 2u) << "the old rows stay";
    }
    // The same rule for the table list: a fractional byte count fails, and so does an array one
    // element short of the positional form accepted above.
    for (const char* bad : {R"({"db_oid":1,"schemaname":"s","tablename":"t","tbloat":1,"wastedbytes":1.5})",
                            R"([1,"s","t",1])"}) {
        EXPECT_TRUE(tables::parse_bloat_table_reply(tb, envelope(std::string("[") + bad + "]"))) << bad;
        EXPECT_EQ(tb.rows.size(), 3u);
    }
    // Faults outside the records, run through both parsers: an output that is a string instead of
    // an array, a result code written as 0.0 or as "0", and text after the closing brace. The code
    // must be a plain integer and the body a single JSON value.
    for (const char* body : {R"({"result_code":0,"output":"[]"})", R"({"result_code":0.0,"output":[]})",
                             R"({"result_code":"0","output":[]})", R"({"result_code":0,"output":[]} x)"}) {
        EXPECT_TRUE(indexes::parse_bloat_index_reply(ix, body)) << body;
        EXPECT_TRUE(tables::parse_bloat_table_reply(tb, body)) << body;
    }
    EXPECT_EQ(*tables::parse_bloat_table_reply(tb, R"({"output":[]})"), json::Error{"No result code"});
    // An empty array is a valid reply, unlike the failures above, so it does replace the three
    // rows kept until now.
    ASSERT_FALSE(tables::parse_bloat_table_reply(tb, envelope("[]")));
    EXPECT_TRUE(tb.rows.empty() && tb.cells.rows() == 0) << "an empty list empties the rows";
}

// Follows the pattern of the bloat test: one good reply in mixed forms, then bad ones that must
// leave its rows alone, then an empty one.
TEST(TableHorizons, ReadTheirFormsAndRejectOutOfRangeNumbers) {
    frozen::TableHorizons h;
    // Covers the forms of "since_last_maint": only a string gives text, while null, an object and
    // a number each give an empty cell without failing the reply. The unknown "extra" member is
    // skipped, and the second record is positional.
    ASSERT_FALSE(frozen::parse_frozen_horizons_reply(
        h, envelope(R"([{"relname":"a","relfrozenxid":0,"horizon":18446744073709551615,"maint_count":3,)"
                    R"("since_last_maint":null,"extra":[1]},)"
                    R"(["b",7,9,0,"2 days 01:00:00"],{"relname":"a","relfrozenxid":1,"horizon":2,"maint_count":0,)"
                    R"("since_last_maint":{"x":1}},{"relname":"c","relfrozenxid":1,"horizon":5,"maint_count":0,)"
                    R"("since_last_maint":12}])")));
    ASSERT_EQ(h.cells.rows(), 4u);
    EXPECT_EQ(row_text(h.cells, 0), "a | 0 | 18446744073709551615 | 3 | ");
    EXPECT_EQ(row_text(h.cells, 1), "b | 7 | 9 | 0 | 2 days 01:00:00");
    EXPECT_EQ(row_text(h.cells, 2), "a | 1 | 2 | 0 | ") << "a repeated name shows twice, in reply order";
    EXPECT_EQ(row_text(h.cells, 3), "c | 1 | 5 | 0 | ");
    // The greatest of 18446744073709551615, 9, 2 and 5. The first is the largest unsigned 64-bit
    // value, so a signed or floating-point comparison could not hold it exactly.
    EXPECT_EQ(h.max_horizon, 18446744073709551615u);

    // An empty "since_last_maint" is valid, so each record below fails through its own defect
    // alone.
    const std::string good = R"({"relname":"a","relfrozenxid":1,"horizon":2,"maint_count":0,"since_last_maint":""})";
    // "since_last_maint" may be null but not absent, as the first record shows. 4294967296 is one
    // past the unsigned 32-bit range of the frozen XID. 1e3 equals a whole number, yet its
    // exponent form is refused for an integer. A null name, a repeated name and a four-element
    // array fail as well.
    for (const std::string& bad : {
             std::string(R"({"relname":"a","relfrozenxid":1,"horizon":2,"maint_count":0})"),
             std::string(R"({"relname":"a","relfrozenxid":4294967296,"horizon":2,"maint_count":0,"since_last_maint":""})"),
             std::string(R"({"relname":"a","relfrozenxid":1,"horizon":2,"maint_count":-1,"since_last_maint":""})"),
             std::string(R"({"relname":"a","relfrozenxid":1e3,"horizon":2,"maint_count":0,"since_last_maint":""})"),
             std::string(R"({"relname":"a","relfrozenxid":1,"horizon":2.5,"maint_count":0,"since_last_maint":""})"),
             std::string(R"({"relname":null,"relfrozenxid":1,"horizon":2,"maint_count":0,"since_last_maint":""})"),
             std::string(R"({"relname":"a","relname":"b","relfrozenxid":1,"horizon":2,"maint_count":0,"since_last_maint":""})"),
             std::string(R"(["a",1,2,0])"),
         }) {
        EXPECT_TRUE(frozen::parse_frozen_horizons_reply(h, envelope("[" + good + "," + bad + "]"))) << bad;
        EXPECT_EQ(h.rows.size(), 4u) << "the old rows stay";
    }
    auto text = frozen::parse_frozen_horizons_reply(h, envelope("\"[" + std::string() + "]\""));
    EXPECT_TRUE(text) << "an output given as a text fails";
    auto short_array = frozen::parse_frozen_horizons_reply(h, envelope(R"([["a",1,2,0]])"));
    ASSERT_TRUE(short_array);
    // The error has to name the record type and the expected element count. Only this part is
    // matched, so the words around it are free to change.
    EXPECT_NE(short_array->text.find("struct FrozenHorizonTable with 5 elements"), std::string::npos);

    // The maximum belongs to the reply it came from: the value kept through all the failures above
    // has to go when an empty list is taken.
    ASSERT_FALSE(frozen::parse_frozen_horizons_reply(h, envelope("[]")));
    EXPECT_FALSE(h.max_horizon) << "no greatest horizon of an empty reply";
}

// A "shop" database of an instance on 127.0.0.1:5432, with the test agent.
struct SpaceFixture : ::testing::Test {
    test::TestAgent server;
    // Must stay declared before `inst`: members are initialised in declaration order, and the
    // instance's initialiser takes this handle.
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "i", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
    test::GuiHarness gui;
    // What the last frame() drew. click() draws without capturing, so after a click this still
    // holds the older text until frame() or settle() runs.
    std::string text;

    // The order matters. The session, the test server's port and the instance's address have to be
    // set before dbs(), because taking the database list already sends requests and builds the
    // databases' connection settings.
    SpaceFixture() {
        agent->ticket = "T";
        agent->login_open = false;
        agent->port = server.port();
        inst->own_addr->host = "127.0.0.1";
        inst->own_addr->port = 5432;
        dbs(R"([{"oid":16389,"name":"shop"}])");
        // What the database list itself sends: the instance's space overview,
        // both bloat lists of the one database and the freezing presets but
        // the settings, which go to the instance's own host (none here).
        EXPECT_TRUE(server.wait_for_requests(6));
        // Drops the start-up requests so that a test counts only those it causes itself.
        server.clear_requests();
    }
    // Hands the instance a finished list reply and polls once, so the nodes are up to date on
    // return without a round trip to the server. Calling it again with the same OID updates that
    // database, which the rename test relies on.
    void dbs(std::string output) {
        inst->db_request = answered("db-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    Database& db() { return *inst->db_map->at(16389); }
    // Draws one frame and keeps its text. The window name "##w" is the root of the IDs label_id()
    // computes, so both places and click() must use the same name.
    void frame() {
        gui.frame([&] {
            ImGui::SetNextWindowSize({1200, 700});
            ui::Window w("##w");
            text = test::capture_text([&] { show_database_space(db(), info_rows::english()); });
        });
    }
    // Frames until the request has its reply, then one that takes it.
    void settle(std::optional<agent::PendingRequest>& request) {
        // Without a pending request there is nothing to wait for, and only the frame is drawn. A
        // failed assertion here leaves settle() alone; the calling test goes on.
        if (request) {
            ASSERT_NE(test::wait_for_reply(*request), nullptr);
        }
        frame();
    }
    bool shows(std::string_view part) const { return text.find(part) != std::string::npos; }
    // Rebuilds the ID that ImGui gives the label: the window name's hash seeds the hash of the
    // pushed integer, which seeds the hash of the caption. "Bloating" and "Indexes" both use key
    // 1, the second place in their own strip, and only the caption tells them apart.
    static ImGuiID label_id(int key, std::string_view caption) {
        ImGuiID seed = ImHashStr("##w");
        seed = ImHashData(&key, sizeof key, seed);
        return ImHashStr(caption.data(), caption.size(), seed);
    }
    // Draws the same window as frame(), since the computed ID matches a label only under the same
    // window name and ID stack.
    void click(int key, std::string_view caption) {
        gui.activate(label_id(key, caption), [&] {
            ImGui::SetNextWindowSize({1200, 700});
            ui::Window w("##w");
            show_database_space(db(), info_rows::english());
        });
    }
    // The presets sent, by name; waits for `count` of them. Two presets
    // sent at once go out on their own connections, and which of them the
    // agent accepts first is the machine's choice, so no order is checked.
    std::vector<std::string> sent(std::size_t count) {
        EXPECT_TRUE(server.wait_for_requests(count));
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.preset);
        // Expected lists must therefore be written in alphabetical order: "bloat-index-list" comes
        // before "bloat-table-list".
        std::ranges::sort(out);
        // Each call starts from an empty record. A surplus request that arrives after this point
        // shows up in the next call's list and fails that comparison.
        server.clear_requests();
        return out;
    }
    using List = std::vector<std::string>;
};

TEST_F(SpaceFixture, ClicksSendTheirViewsPresetsAndTheChoicesStay) {
    // Any preset without a reply of its own gets an empty list, which parses, so no failure gets
    // in the way of the clicks.
    server.on_other({200, "OK", envelope("[]")});
    Database& d = db();
    frame();
    EXPECT_EQ(d.space.tab, SpaceTab::Overview);
    EXPECT_EQ(d.space.bloat_view, BloatView::Tables);
    // Host and port come from the instance's own address and the name from the database list. The
    // unset last member has no entry in the request bodies checked below.
    EXPECT_EQ(d.space.conn_str, (agent::ConnStr{"127.0.0.1", 5432, "shop", "velk", std::nullopt}));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        click(1, "Bloating");
        EXPECT_EQ(d.space.tab, SpaceTab::Bloating);
        EXPECT_EQ(sent(2), (List{"bloat-index-list", "bloat-table-list"})) << "also when already selected";
    }
    // Waits directly instead of through sent(), which would clear the requests before their bodies
    // could be read.
    click(1, "Bloating");
    ASSERT_TRUE(server.wait_for_requests(2));
    for (const auto& r : server.requests())
        EXPECT_EQ(r.body, R"({"name":")" + r.preset +
                              R"(","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"shop","user":"velk"},)"
                              R"("ticket":"T"})");
    server.clear_requests();

    // A sub-view's click sends only its own list, while the Bloating tab above sends both.
    click(1, "Indexes");
    EXPECT_EQ(d.space.bloat_view, BloatView::Indexes);
    EXPECT_EQ(sent(1), List{"bloat-index-list"});
    click(0, "Tables");
    EXPECT_EQ(sent(1), List{"bloat-table-list"});
    click(1, "Indexes");
    EXPECT_EQ(sent(1), List{"bloat-index-list"});

    click(2, "Freezing");
    EXPECT_EQ(sent(1), List{"frozen-xid-table-horizon"});
    // Silence can't be waited for, so the Freezing click after it serves as a marker: had the
    // overview sent a request, the next list would hold more than the one horizon preset.
    click(0, "Overview");
    click(2, "Freezing");
    EXPECT_EQ(sent(1), List{"frozen-xid-table-horizon"}) << "the overview sent nothing before it";

    // Leaving the tab and coming back keeps both choices; a refresh sends
    // the chosen sub-tab's presets.
    click(1, "Bloating");
    // Takes the tab click's two requests off the record, so the last check sees only what the
    // refresh sends.
    sent(2);
    d.tab = DatabaseTab::Info;
    d.tab = DatabaseTab::Space;
    frame();
    EXPECT_EQ(d.space.tab, SpaceTab::Bloating);
    EXPECT_EQ(d.space.bloat_view, BloatView::Indexes);
    // The Indexes view is chosen, yet both lists are expected: a refresh goes by the tab, not by
    // the view in front.
    d.refresh();
    EXPECT_EQ(sent(2), (List{"bloat-index-list", "bloat-table-list"}));
}

TEST_F(SpaceFixture, ServerRepliesFillTheViews) {
    server.on_preset("bloat-table-list", {200, "OK", envelope(std::string("[") + kOrders + "]")});
    server.on_preset("bloat-index-list", {200, "OK", envelope(std::string("[") + kPgAmop + "]")});
    Database& d = db();
    click(1, "Bloating");
    // The click left a request pending. settle() waits for its reply and draws one frame, and the
    // rows must already be in that frame's text, so the view takes a reply before it draws its
    // table.
    settle(d.space.bloat.tables.request);
    EXPECT_TRUE(shows("| Schema | Table | OID | Bloat Coeff | Wasted |\n| sales | orders | 16389 | 1.3 | 832 KiB |")) << text;
    // The Bloating click has already asked for this list once; this click asks again, and settle()
    // waits on the request the list holds now.
    click(1, "Indexes");
    settle(d.space.bloat.indexes.request);
    EXPECT_TRUE(shows("| Schema | Table | Index | Size | Fill Factor | Extra % | Extra Size | Bloat % | Bloat Size |\n"
                      "| pg_catalog | pg_amop | pg_amop_fam_strat_index | 48 KiB | 90 | 16.666666 | 8 KiB | 16.666666 "
                      "| 8 KiB |"))
        << text;
}

TEST_F(SpaceFixture, TheHorizonsOfShopListEveryTable) {
    const std::string body = test::read_fixture("demo/frozen-xid-table-horizon.json");
    ASSERT_FALSE(body.empty());
    server.on_preset("frozen-xid-table-horizon", {200, "OK", body});
    Database& d = db();
    click(2, "Freezing");
    settle(d.space.horizons.request);
    // A reference, so the row counts below always describe the current state after each later
    // reply.
    const frozen::TableHorizons& h = d.space.horizons;
    ASSERT_EQ(h.rows.size(), 114u);
    EXPECT_TRUE(shows("| Name | Frozen XID | Horizon | Maintainance Count | Since Last |")) << text;
    const auto empty = std::ranges::find_if(h.rows, [](const auto& r) { return r.since_last_maint.empty(); });
    ASSERT_NE(empty, h.rows.end()) << "the fixture has tables never maintained";
    // Worked out from the parsed rows, independently of the maximum that the parser stored.
    const std::uint64_t greatest = std::ranges::max(h.rows, {}, &frozen::FrozenHorizonTable::horizon).horizon;
    EXPECT_EQ(h.max_horizon, greatest);
    frame();  // the strip stands above the table that took the reply
    EXPECT_TRUE(shows("Max Horizon " + std::to_string(greatest))) << text;
    EXPECT_FALSE(shows("Available XIDs")) << "nothing fills it";

    // Each of these fails the reply and keeps the 114 rows, shown below the
    // icon until the next request.
    for (const char* bad : {R"([{"relname":"a","relfrozenxid":1,"horizon":2,"maint_count":0}])",
                            R"([{"relname":"a","relfrozenxid":4294967296,"horizon":2,"maint_count":0,"since_last_maint":""}])",
                            R"("[]")"}) {
        SCOPED_TRACE(bad);
        // Registers a new answer for the same preset, and the click then fetches it through the
        // server like any other reply.
        server.on_preset("frozen-xid-table-horizon", {200, "OK", envelope(bad)});
        click(2, "Freezing");
        settle(d.space.horizons.request);
        // settle() has already drawn the frame that took the reply. Two more show that the failure
        // and the rows outlast that frame.
        frame();
        frame();
        EXPECT_EQ(h.rows.size(), 114u);
        EXPECT_TRUE(shows(kErr)) << text;
        EXPECT_TRUE(shows("Maintainance Count")) << "the old table stays under the icon";
    }
    server.on_preset("frozen-xid-table-horizon", {200, "OK", body});
    click(2, "Freezing");
    settle(d.space.horizons.request);
    EXPECT_FALSE(shows(kErr)) << "a new request ends the kept failure";
}

// The polls are called directly on replies already in place, so each list's effect on the shared
// agent can be checked by itself, without drawing.
TEST_F(SpaceFixture, ANonZeroCodeEndsTheSessionOnlyThroughTheIndexList) {
    indexes::IndexBloatList& ix = db().space.bloat.indexes;
    tables::TableBloatList& tb = db().space.bloat.tables;
    const std::string refused = R"({"result_code":2,"output":"T"})";

    ix.request = answered("bloat-index-list", http_reply(200, refused));
    // For the index list, a non-zero code puts the code before the output in the detail, queues a
    // message, empties the ticket and opens the login.
    const ListStatus index_status = indexes::poll_bloat_indexes(ix);
    EXPECT_EQ(index_status.detail, "2: T");
    EXPECT_EQ(agent->messages, (std::vector<agent::Message>{{"T", 2}}));
    EXPECT_EQ(agent->ticket, "");
    EXPECT_TRUE(agent->login_open);

    // Restores the logged-in state that the index list ended. Otherwise the last checks could not
    // tell whether the other two lists had changed it.
    agent->ticket = "T";
    agent->login_open = false;
    agent->messages.clear();
    tb.request = answered("bloat-table-list", http_reply(200, refused));
    // The same refusal through the table list gives the bare output, without the "2: " in front.
    EXPECT_EQ(tables::poll_table_list(tb, std::nullopt).detail, "T");
    frozen::TableHorizons& h = db().space.horizons;
    // In this raw string \t and \" are JSON escapes. Reading them gives a real tab and a pair of
    // quotes around the text; the detail must have the tab but not the quotes, and the code 3 does
    // not appear in it.
    h.request = answered("frozen-xid-table-horizon",
                         http_reply(200, R"({"result_code":3,"output":"\"permission\tdenied\""})"));
    EXPECT_EQ(frozen::poll_frozen_horizons(h, std::nullopt).detail, "permission\tdenied")
        << "the output once through unescaping, not its quoted form";
    EXPECT_EQ(agent->ticket, "T");
    EXPECT_TRUE(agent->messages.empty());
    EXPECT_FALSE(agent->login_open);
}

TEST_F(SpaceFixture, FailuresStayShownUntilTheListIsRequestedAgain) {
    Database& d = db();
    // Set directly, not by a click, so no request goes out and the lists hold only what the test
    // puts there.
    d.space.tab = SpaceTab::Bloating;
    tables::TableBloatList& tb = d.space.bloat.tables;
    indexes::IndexBloatList& ix = d.space.bloat.indexes;
    // Gives both lists a row to fall back on, so the checks below can tell old rows kept on screen
    // from a view left empty.
    ASSERT_FALSE(tables::parse_bloat_table_reply(tb, envelope(std::string("[") + kOrders + "]")));
    ASSERT_FALSE(indexes::parse_bloat_index_reply(ix, envelope(std::string("[") + kPgAmop + "]")));

    {
        // Scoped to the one frame that takes the 404, so the line searched for comes from that
        // frame.
        testing::LogCapture log("error");
        tb.request = answered("bloat-table-list", http_reply(404, "", "Not Found"));
        frame();
        const auto lines = log.lines();
        EXPECT_NE(std::ranges::find(lines, std::string(tables::kTarget) + " bloat-table-list -> get_info - 404"),
                  lines.end());
    }
    // The request is spent after the first frame, so in these frames the icon can only come from
    // the kept failure. It stands directly above the table's header.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_TRUE(shows(kErr + "\n| Schema")) << text;
        EXPECT_TRUE(shows("| sales | orders | 16389")) << "the old rows stay below the icon";
    }
    d.space.bloat_view = BloatView::Indexes;
    ix.request = answered("bloat-index-list", http_reply(404, "", "Not Found"));
    frame();
    // The index list differs from the table list here: after an HTTP failure its old row is
    // hidden. The row is not lost, as the decode failure below shows it again under the icon.
    for (int i = 0; i < 2; ++i) {
        frame();
        EXPECT_TRUE(shows(kErr)) << text;
        EXPECT_FALSE(shows("pg_amop")) << "a kept HTTP failure shows the index icon alone";
    }

    // Decode failures, a body that is not UTF-8 among them, keep the icon
    // above the old rows of both lists until the next request.
    const std::string not_utf8 = "{\"result_code\":0,\"output\":[\"\xc3\"]}";
    for (BloatView view : {BloatView::Tables, BloatView::Indexes}) {
        SCOPED_TRACE(static_cast<int>(view));
        d.space.bloat_view = view;
        if (view == BloatView::Tables)
            tb.request = answered("bloat-table-list", http_reply(200, not_utf8));
        else
            ix.request = answered("bloat-index-list", http_reply(200, not_utf8));
        frame();
        for (int i = 0; i < 3; ++i) {
            frame();
            EXPECT_TRUE(shows(kErr)) << text;
            EXPECT_TRUE(shows(view == BloatView::Tables ? "| sales | orders" : "| pg_amop")) << text;
        }
        // No new reply is waiting, so this poll can only return the status of the failure kept
        // from the earlier frame.
        const ListStatus kept = view == BloatView::Tables ? tables::poll_table_list(tb, std::nullopt)
                                                          : indexes::poll_bloat_indexes(ix);
        EXPECT_EQ(kept.detail, "reply body is not valid UTF-8");
    }
    server.on_other({200, "OK", envelope("[]")});
    // The failure is checked straight after the call, with no wait and no frame: sending the
    // request clears it, not the reply's arrival.
    click_bloat_view(d.space, BloatView::Indexes);
    EXPECT_FALSE(ix.failure) << "the next request ends the kept failure";
}

TEST_F(SpaceFixture, TheBlockFollowsARenameAndAMovedInstance) {
    // The same OID under a new name, so the existing database has to take the name over into its
    // connection settings.
    dbs(R"([{"oid":16389,"name":"shop2"}])");
    EXPECT_EQ(db().space.conn_str.dbname, "shop2");
    // The instance moves first; the next database list then has to carry the new host and port
    // into the database's settings and its space tab alike.
    inst->own_addr->host = "127.0.0.2";
    inst->own_addr->port = 5433;
    dbs(R"([{"oid":16389,"name":"shop2"}])");
    EXPECT_EQ(db().space.conn_str, (agent::ConnStr{"127.0.0.2", 5433, "shop2", "velk", std::nullopt}));
    EXPECT_EQ(db().conn_str, db().space.conn_str);
}

// The frames a fit takes and one that draws with it: the cell table in a
// 900 x 550 page, handed to `seen` after each frame's drawing.
void fitted_frames(test::GuiHarness& gui, std::span<const std::string_view> keys, CellTable& cells,
                   const std::function<void(const ImGuiTable&)>& seen) {
    for (int i = 0; i < 1 + ui::kFramesToFit; ++i)
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({900, 550});
            ui::Window w("##page");
            show_cell_table("##cells", keys, cells, info_rows::english());
            // Looked up inside the window, because GetID() hashes the name with the window's ID
            // stack, and after the drawing call, because the table doesn't exist before its first
            // frame.
            const ImGuiTable* t = ImGui::TableFindByID(ImGui::GetID("##cells"));
            ASSERT_NE(t, nullptr);
            seen(*t);
        });
}

// A list drawn again with a new reply of as many rows, in the storage of
// the last one: its columns widen for the wider texts.
TEST(CellTableView, AWiderReplyOfAsManyRowsWidensItsColumns) {
    test::GuiHarness gui{{900, 550}};
    CellTable cells(2);
    const std::string_view keys[] = {"name", "horizon"};
    float widths[2] = {};
    // Each frame overwrites the widths, so what remains is the state of the last one, after the
    // fit has finished.
    const auto frames = [&] {
        fitted_frames(gui, keys, cells, [&](const ImGuiTable& t) {
            for (int c = 0; c < 2; ++c) widths[c] = t.Columns[c].WidthGiven;
        });
    };
    for (const char* cell : {"order_", "1099"}) cells.add(cell);
    frames();
    // Empties the cells but keeps the two columns. The next two cells make one row again, so the
    // row count alone gives no sign that the content changed.
    cells.clear();
    const std::string wide_name = "pg_attribute_relid_attnum_index";
    for (const char* cell : {wide_name.c_str(), "1099367"}) cells.add(cell);
    frames();
    // The column may be wider than its text but not narrower; the added 1.0f allows for a width
    // rounded to whole pixels.
    EXPECT_GE(widths[0] + 1.0f, ui::cell_text_width(wide_name));
    EXPECT_GE(widths[1] + 1.0f, ui::cell_text_width("1099367"));
}

// The widest cell of a long list sits below the rows in view; its column
// is as wide as that cell draws, a cell with a line break (shown on one
// line, the break as a blank) included.
TEST(CellTableView, AColumnFitsItsWidestCellOutOfViewWithOrWithoutALineBreak) {
    const std::string cases[] = {"a single line wider than every other cell", "first line\nand a second, longer one",
                                 "first line\rand a second, longer one", "first\r\nsecond"};
    for (const std::string& widest : cases) {
        SCOPED_TRACE(widest);
        test::GuiHarness gui{{900, 550}};
        CellTable cells(2);
        // Rows 0 to 399 are short, so the widest cell lands in row 400, far below what a 550-pixel
        // page shows.
        for (int r = 0; r < 400; ++r)
            for (const char* cell : {"first", "1099"}) cells.add(cell);
        cells.add(widest);
        cells.add("1");
        const std::string_view keys[] = {"name", "horizon"};
        float width = 0.0f;
        // Starts as true, so the check below fails if the callback never runs.
        bool last_row_drawn = true;
        fitted_frames(gui, keys, cells, [&](const ImGuiTable& t) {
            width = t.Columns[0].WidthGiven;
            // ImGui counts the header as row 0, so the widest cell's row would be number 401.
            last_row_drawn = t.CurrentRow > 400;
        });
        EXPECT_FALSE(last_row_drawn) << "the widest cell is out of view";
        // Checked in both directions: a column too wide, for instance from measuring a line break
        // differently than it is drawn, fails just as one too narrow does.
        EXPECT_NEAR(width, ui::cell_text_width(widest), 1.0f);
    }
}

}  // namespace
}  // namespace velk::tree::instance::database::space
