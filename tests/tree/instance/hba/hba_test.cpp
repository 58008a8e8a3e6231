/*
 * Checks the list of pg_hba rules from reply text to drawn table. The reader tests decode replies
 * directly, and the row test runs the column filters on decoded rules. The HbaView tests place an
 * answered request in a panel, let poll_hba() take it and then look at the panel's rows or at what
 * show_hba() draws. One set of four rules, kRules, serves most of them, so the expected counts,
 * indexes and texts depend on its rows and their order.
 */
#include "tree/instance/hba/hba_panel.h"
#include "tree/instance/hba/panel.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/log_capture.h"
#include "support/repaint_counter.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/tree_test_support.h"
#include "ui/fit_table.h"
#include "ui/scope.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <memory>

namespace velk::tree::instance::hba {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;
using State = agent::ViewReply::State;

// As a PostgreSQL 15 server's pg_hba_file_rules rows come through the agent.
constexpr std::string_view kRules = R"([
 {"line_number":89,"type":"local","database":["all"],"user_name":["postgres"],"address":null,"netmask":null,
  "auth_method":"peer","options":null,"error":null},
 {"line_number":94,"type":"host","database":["sales","reports"],"user_name":["all"],"address":"127.0.0.1",
  "netmask":"255.255.255.255","auth_method":"scram-sha-256","options":null,"error":null},
 {"line_number":99,"type":"hostssl","database":["replication"],"user_name":["Репликатор"],"address":"10.0.0.0",
  "netmask":"255.0.0.0","auth_method":"cert","options":["clientcert=verify-full","map=a, b"],"error":null,
  "rule_number":3,"file_name":"/etc/kvb/pg_hba.conf"},
 {"line_number":101,"type":null,"database":null,"user_name":null,"address":null,"netmask":null,
  "auth_method":null,"options":null,"error":"invalid authentication method \"trustme\""}
])";

json::Result<HbaSettings> read(std::string_view output) { return decode_hba_settings(envelope(output)); }

// The rows name the type "type" and it arrives in ty. The third row also has rule_number and
// file_name, which must not make the read fail.
TEST(HbaReader, RealServerRowsReadWithNullsAsEmpty) {
    auto rules = read(kRules);
    ASSERT_TRUE(rules) << rules.error().text;
    ASSERT_EQ(rules->size(), 4u);
    const HbaConfig& local = (*rules)[0];
    EXPECT_EQ(local.ty, "local");
    EXPECT_EQ(local.address, "");
    EXPECT_EQ(local.line_number, 89u);
    EXPECT_EQ(join_items((*rules)[1].database), "sales, reports");
    // The second option itself contains ", ", so the joined text looks like three items though the
    // list holds two.
    EXPECT_EQ(join_items((*rules)[2].options), "clientcert=verify-full, map=a, b");
    EXPECT_EQ((*rules)[3].error, "invalid authentication method \"trustme\"");
    EXPECT_TRUE((*rules)[3].database.empty());

    // A row may also be an array, read by position in an order unlike that of the objects above: 7
    // in fifth place is the line number and "host" in eighth is the type.
    auto positional = read(R"([["::1","trust",["all"],"",7,"",[],"host",["all"]]])");
    ASSERT_TRUE(positional) << positional.error().text;
    EXPECT_EQ((*positional)[0].ty, "host");
    EXPECT_EQ((*positional)[0].line_number, 7u);
}

TEST(HbaReader, LenientValuesAndStrictMembers) {
    // Both arguments are pasted in as raw JSON, so a case can pass a value of the wrong type. The
    // doubled braces are literal ones for fmt.
    auto row = [](std::string_view db, std::string_view line) {
        return fmt::format(R"([{{"line_number":{},"ty":"host","database":{},"user_name":[],"address":"",)"
                           R"("netmask":"","auth_method":"","options":[],"error":""}}])",
                           line, db);
    };
    struct Lenient {
        std::string db, line;
        std::size_t items;
        std::uint64_t number;
    };
    // One item that is not a string empties the whole list: ["a",5] gives 0 items, not 1. A line
    // number that is negative, fractional or quoted reads as 0 without failing the row, while the
    // largest 64-bit value is kept exactly.
    for (const Lenient& c : {Lenient{R"(["a",5])", "1", 0, 1}, Lenient{R"(["a"])", "-1", 1, 0},
                             Lenient{"[]", "3.5", 0, 0}, Lenient{"[]", R"("7")", 0, 0},
                             Lenient{"null", "18446744073709551615", 0, 18446744073709551615u}}) {
        auto r = read(row(c.db, c.line));
        ASSERT_TRUE(r) << c.db << " " << c.line;
        EXPECT_EQ((*r)[0].database.size(), c.items) << c.db;
        EXPECT_EQ((*r)[0].line_number, c.number) << c.line;
    }
    struct Failing {
        std::string output, error;
    };
    // Leniency covers values, not the shape of a row. "ty" and "type" fill the same field, so
    // having both is a duplicate; a line number left out is an error, though a bad one reads as 0;
    // and a list wrapped in a string is not parsed a second time.
    const Failing failing[] = {
        {R"([{"ty":"a","type":"b","line_number":1,"database":[],"user_name":[],"address":"","netmask":"",
             "auth_method":"","options":[],"error":""}])",
         "duplicate field `ty`"},
        {R"([{"ty":"a","database":[],"user_name":[],"address":"","netmask":"","auth_method":"","options":[],
             "error":""}])",
         "missing field `line_number`"},
        {R"([["a"]])", "invalid length 1, expected struct HbaConfig with 9 elements"},
        {R"("[]")", "invalid type: string \"[]\", expected a sequence"},
    };
    for (const Failing& f : failing) {
        auto r = read(f.output);
        ASSERT_FALSE(r) << f.output;
        EXPECT_EQ(r.error().text, f.error);
    }
}

TEST(HbaRowTest, EachColumnMatchesItsJoinedTextIgnoringCase) {
    auto rules = read(kRules);
    ASSERT_TRUE(rules);
    const HbaConfig& two = (*rules)[1];
    HbaConfig f;
    // The filter is looked for in the joined text "sales, reports", so it may run across the
    // separator. Without the space, as in the next case, it matches nothing.
    f.database_filter = "sales, rep";
    EXPECT_TRUE(hba_row_matches(two, f));
    f.database_filter = "sales,reports";
    EXPECT_FALSE(hba_row_matches(two, f));
    f.database_filter = " ";  // two or more databases
    EXPECT_TRUE(hba_row_matches(two, f));
    // The first rule has the single database "all", whose text has no separator and so no space.
    EXPECT_FALSE(hba_row_matches((*rules)[0], f));
    HbaConfig cyr;
    // The rule holds "Репликатор", so ignoring case has to work beyond ASCII.
    cyr.user_name_filter = "РЕПЛИКАТОР";
    EXPECT_TRUE(hba_row_matches((*rules)[2], cyr));
    cyr.auth_method = "scram";  // both columns must hold
    EXPECT_FALSE(hba_row_matches((*rules)[2], cyr));
    HbaConfig empty_col;
    empty_col.address = "1";
    EXPECT_FALSE(hba_row_matches((*rules)[0], empty_col));  // empty text, non-empty filter
    HbaConfig by_line;
    by_line.ty = "99";  // the line number is never matched
    EXPECT_FALSE(hba_row_matches((*rules)[2], by_line));
}

// A panel whose agent has a ticket and a repaint context. The agent is declared before the panel
// because members are built in that order and the panel's initializer uses it.
struct HbaView : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    test::RepaintCounter repaints;
    HbaPanel panel{agent, net::make_address("127.0.0.1", 5432)};

    HbaView() {
        agent->repaint_ctx = repaints.context();
        agent->ticket = "T";
    }
    // Puts an already answered request in the panel's slot, replacing what was there, so a test
    // can go through poll_hba() without a server.
    agent::ViewReply take(net::Reply reply) {
        panel.request = answered("hba-settings", std::move(reply));
        return poll_hba(panel);
    }
};

TEST_F(HbaView, RequestBodyAndReplyHandling) {
    test::TestAgent server;
    // The port must be set before the request is made, so that it reaches this local server.
    agent->port = server.port();
    request_hba_settings(panel);
    ASSERT_TRUE(panel.request);
    ASSERT_NE(test::wait_for_reply(*panel.request), nullptr);
    ASSERT_EQ(server.requests().size(), 1u);
    // Compared as one string, so the order of the members counts as well as their values. The
    // ticket is the one the fixture set.
    EXPECT_EQ(server.requests()[0].body, R"({"name":"hba-settings","conn_str":{"host":"127.0.0.1","port":5432,)"
                                         R"("dbname":"velk","user":"velk"},"ticket":"T"})");

    // This replaces the request sent above, whose own reply is not polled.
    ASSERT_EQ(take(http_reply(200, envelope(kRules))).state, State::Decoded);
    EXPECT_EQ(panel.chosen_rows().size(), 4u);
    panel.filter.ty = "HOST";
    EXPECT_EQ(panel.chosen_rows().size(), 2u);  // host and hostssl

    test::LogCapture log("error", test::LogCapture::Level::Left);
    // With a result code other than 0 the output is the server's message, not a list, and it
    // becomes the detail of the failure.
    const agent::ViewReply bad = take(http_reply(200, R"({"result_code":1,"output":"denied"})"));
    EXPECT_EQ(bad.state, State::DecodeFailed);
    EXPECT_EQ(bad.detail, "denied");
    // One failure gives two lines in this order, the first naming the type being read and the
    // second the request.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"velk::tree::instance::hba HbaSettings: parse error: denied",
                                                     "velk::tree::instance::hba hba-settings -> denied"}));
    // A failed reply sets decode_error but leaves the four rules read before it, and the ticket,
    // in place.
    EXPECT_EQ(panel.rules.size(), 4u);
    EXPECT_TRUE(panel.decode_error);
    EXPECT_EQ(agent->ticket, "T");

    // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it, so the body is refused
    // as text.
    const agent::ViewReply not_utf8 = take(http_reply(200, std::string("{\"result_code\":0,\"output\":[\"\xc3\"]}")));
    EXPECT_EQ(not_utf8.detail, "reply body is not valid UTF-8");
    EXPECT_EQ(panel.rules.size(), 4u);

    // An empty list is a successful reply, so unlike the failures above it does replace the rules.
    ASSERT_EQ(take(http_reply(200, envelope("[]"))).state, State::Decoded);
    EXPECT_TRUE(panel.rules.empty());
    EXPECT_EQ(panel.filter.ty, "HOST");  // a new reply keeps the filter
}

TEST_F(HbaView, HeadlessTableClearsFiltersAndDrawsHostileTexts) {
    test::GuiHarness gui;
    ASSERT_EQ(take(http_reply(200, envelope(kRules))).state, State::Decoded);
    auto draw = [&] {
        ImGui::SetNextWindowSize({1000, 600});
        ui::Window w("##center");
        show_hba(panel, info_rows::russian());
    };
    gui.frames(2, draw);
    // Of the four rules only the third has options, and "map=a, b" among them matches.
    panel.filter.options_filter = "map";
    gui.frame(draw);
    EXPECT_EQ(panel.chosen_rows().size(), 1u);
    // ImGui takes the id from "###" onward, so the button is found whatever its caption is in the
    // language drawn.
    gui.activate(test::GuiHarness::id_in("##center", {"###clear_filters"}), draw);
    gui.frame(draw);
    EXPECT_TRUE(panel.filter.empty());
    EXPECT_EQ(panel.chosen_rows().size(), 4u);

    // These texts mean something to the layers that draw them: "%s%n" to printf-style formatting,
    // "##" and "###" to ImGui labels, "{}" to fmt. Nothing is compared afterwards; getting through
    // the two frames is the check.
    ASSERT_EQ(take(http_reply(200, envelope(R"([{"line_number":1,"ty":"%s%n##x###y","database":["{}"],)"
                                            R"("user_name":[],"address":"","netmask":"","auth_method":"",)"
                                            R"("options":[],"error":""}])")))
                  .state,
              State::Decoded);
    gui.frames(2, draw);
}

// The drawn table: the eight captions in column order in both languages, the
// lists joined with ", " and the line number nowhere.
TEST_F(HbaView, DrawnCaptionsInBothLanguagesAndJoinedLists) {
    test::GuiHarness gui;
    ASSERT_EQ(take(http_reply(200, envelope(kRules))).state, State::Decoded);
    // draw holds this pointer by reference, so the loop below changes the language by assigning to
    // it.
    const info_rows::Language* lang = &info_rows::english();
    std::string text;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1400, 600});
        ui::Window w("##center");
        text = test::capture_text([&] { show_hba(panel, *lang); });
    };
    for (const info_rows::Language* language : {&info_rows::english(), &info_rows::russian()}) {
        lang = language;
        gui.frames(2, draw);
        // Each search starts where the last caption ended, which is what proves their order. After
        // the loop this stands past the last caption, so the values are looked for below the
        // header.
        std::size_t at = 0;
        for (const char* key : {"clear_filters", "type", "database", "user", "address", "netmask", "method",
                                "options", "error"}) {
            const std::string caption = info_rows::tr_or_missing(*lang, key);
            at = text.find(caption, at);
            ASSERT_NE(at, std::string::npos) << key << " after the one before in: " << text;
            at += caption.size();
        }
        for (const char* value : {"sales, reports", "clientcert=verify-full, map=a, b", "Репликатор", "scram-sha-256",
                                  "invalid authentication method \"trustme\""})
            EXPECT_NE(text.find(value, at), std::string::npos) << value << " in " << text;
        // Searched for in the whole text, which works because no other value in kRules contains
        // these digits.
        for (const char* line : {"89", "94", "101"}) EXPECT_EQ(text.find(line), std::string::npos) << line;
    }
    // If both languages gave the same caption, the loop above could pass without the language ever
    // changing.
    EXPECT_NE(std::string_view(info_rows::tr_or_missing(info_rows::english(), "method")),
              std::string_view(info_rows::tr_or_missing(info_rows::russian(), "method")));
}

// A rule's long database list and options get the share of the view a fit
// gives any long text, as every table gives it: the table is as wide as its
// columns in an area that scrolls sideways, and the view is that area.
TEST_F(HbaView, ALongRuleTextGetsTheShareOfTheViewAsInEveryTable) {
    test::GuiHarness gui{{1200, 700}};
    std::string text;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 600});
        ui::Window w("##center", nullptr, ImGuiWindowFlags_NoDecoration);
        text = test::capture_text([&] { show_hba(panel, info_rows::english()); });
    };
    // Drawn first before the reply, as the tab is: the table then is only
    // as wide as its captions.
    gui.frames(ui::kFramesToFit + 1, draw);
    ASSERT_EQ(take(http_reply(200, envelope(R"([{"line_number":7,"type":"hostssl",)"
                                            R"("database":["shop","analytics","billing","reports","archive","ledger",)"
                                            R"("inventory","payroll"],"user_name":["all"],"address":"10.0.0.0",)"
                                            R"("netmask":"255.0.0.0","auth_method":"ldap","options":[)"
                                            R"("ldapserver=ldap.example.internal","ldapbasedn=dc=example,dc=internal",)"
                                            R"("ldapsearchattribute=uid"],"error":null}])")))
                  .state,
              State::Decoded);
    // The first frame measures, the next applies; one more draws the fit.
    gui.frames(ui::kFramesToFit + 1, draw);
    // ImGui keeps tables from earlier frames, so the one wanted is picked by being drawn in the
    // current frame and by its eight columns.
    ImGuiTable* table = nullptr;
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.Tables.GetMapSize(); ++i)
        if (ImGuiTable* t = g.Tables.TryGetMapData(i); t && t->LastFrameActive == g.FrameCount && t->ColumnsCount == 8)
            table = t;
    ASSERT_NE(table, nullptr);
    // The table is as wide as its columns, so the view is measured on the window around it. Its
    // own width would grow with the columns under test.
    const float share = ui::kFitShareOfView * table->OuterWindow->InnerClipRect.GetWidth();
    // Guards the comparison below, which would mean little if the view had collapsed and the share
    // with it.
    ASSERT_GT(share, 300.0f);
    // Counting from 0 in caption order, 1 is the database list and 6 the options, the two long
    // texts of this rule.
    for (const int column : {1, 6}) {
        EXPECT_NEAR(table->Columns[column].WidthGiven, share, 1.0f) << "column " << column;
    }
    // Far more of them shows than "shop, an".
    EXPECT_NE(text.find("shop, analytics, billing"), std::string::npos) << text;
    EXPECT_NE(text.find("ldapserver=ldap.example.internal, ldapbasedn"), std::string::npos) << text;
}

}  // namespace
}  // namespace velk::tree::instance::hba
