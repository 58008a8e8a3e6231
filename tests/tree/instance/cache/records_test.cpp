// The plan cache records: the readers of both replies, their result codes,
// the plan map and the cells and filters of the table.
#include "tree/instance/cache/records.h"

#include "support/log_capture.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace velk::tree::instance::cache {
namespace {

using testing::envelope;

// The id and size go in as bare JSON tokens, not as numbers, so a case can pass "1.0", "-1" or an
// id too large for 64 bits. The extra text lands right after the last member and has to begin with
// its own comma.
std::string plan_object(std::string_view id, std::string_view extra = "", std::string_view size = "4096") {
    return fmt::format(R"({{"query_id":{},"query":"SELECT 1","size":{},"plan_time":3,"cost":12.5,"reads":9,)"
                       R"("executes":8,"total_exec_time":70,"min_exec_time":1,"max_exec_time":20,"mean_exec_time":8,)"
                       R"("dbname":"sales","db_oid":16384{}}})",
                       id, size, extra);
}

// Wraps the output in the reply envelope, so the cases below vary only the output member.
json::Result<PlansList> plans(std::string_view output) { return decode_plans_info(envelope(output)); }

// Both spellings of a member must fill the same field: the first object uses query_id and dbname,
// the second queryid and datname.
TEST(PlanReader, ReadsObjectsAliasesAndTheArrayForm) {
    // The first object carries plan_kind, which the reader doesn't know and must skip. The second
    // gives cost as the whole number 3, which a float field has to accept.
    auto read = plans(fmt::format("[{},{}]", plan_object("-7", R"(,"plan_kind":"generic")"),
                                  R"({"queryid":2,"query":"","size":0,"plan_time":0,"cost":3,"reads":0,"executes":0,)"
                                  R"("total_exec_time":0,"min_exec_time":0,"max_exec_time":0,"mean_exec_time":0,)"
                                  R"("datname":"Склад","db_oid":5})"));
    ASSERT_TRUE(read) << read.error().text;
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].query_id, -7);
    EXPECT_EQ((*read)[0].cost, 12.5f);
    EXPECT_EQ((*read)[0].mean_exec_time, 8u);
    // Decoding leaves the id's text empty; build_plan_map fills it later. A plan taken straight
    // from the reader therefore has no id text to show or filter by.
    EXPECT_TRUE((*read)[0].query_id_text.empty());
    EXPECT_EQ((*read)[1].dbname, "Склад");
    EXPECT_EQ((*read)[1].cost, 3.0f);

    // The array form has no names, so position alone decides the field: 13 elements in struct
    // order, with 0.25 in fifth place as the cost and the closing 9 as db_oid. Reordering the
    // fields would silently shift the values.
    auto positional = plans(R"([[5,"q",1,2,0.25,3,4,5,6,7,8,"db",9]])");
    ASSERT_TRUE(positional) << positional.error().text;
    EXPECT_EQ((*positional)[0].db_oid, 9u);
    EXPECT_EQ((*positional)[0].cost, 0.25f);
}

// One bad plan costs the whole list, even after good ones: in the third case plan 1 is well
// formed, yet the size -1 of plan 2 fails the read.
TEST(PlanReader, RefusesTheWholeList) {
    struct Case {
        std::string output, error;
    };
    // The wording is compared exactly. An alias counts as its main name, so datname after dbname
    // is a duplicate of `dbname`. A size of 1.0 is refused although it is whole, and
    // 9223372036854775808 is one more than a signed 64-bit id can hold. An object with several
    // members missing names the first in struct order, here `query`.
    const Case cases[] = {
        {fmt::format("[{}]", plan_object("1", R"(,"datname":"x")")), "duplicate field `dbname`"},
        {fmt::format("[{}]", plan_object("1", "", "1.0")), "invalid type: floating point `1`, expected u64"},
        {fmt::format("[{},{}]", plan_object("1"), plan_object("2", "", "-1")), "invalid value: integer `-1`, expected u64"},
        {fmt::format("[{}]", plan_object("9223372036854775808")),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"([[5,"q",1,2,0.25,3]])", "invalid length 6, expected struct PlanInfo with 13 elements"},
        {R"([[5,"q",1,2,0.25,3,4,5,6,7,8,"db",9,10]])", "invalid length 14, expected fewer elements in array"},
        {R"([{"query_id":1}])", "missing field `query`"},
        {R"("[]")", "invalid type: string \"[]\", expected a sequence"},
        {"7", "invalid type: integer `7`, expected a sequence"},
    };
    for (const Case& c : cases) {
        auto read = plans(c.output);
        ASSERT_FALSE(read) << c.output;
        EXPECT_EQ(read.error().text, c.error) << c.output;
    }
    // The "output" member is read strictly as well.
    auto doubled = decode_plans_info(R"({"result_code":0,"output":[],"output":[]})");
    ASSERT_FALSE(doubled);
    EXPECT_EQ(doubled.error().text, "duplicate field `output`");
    // A good result code does not make up for a missing output; it is an error, not an empty list.
    auto missing = decode_plans_info(R"({"result_code":0})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "missing field `output`");
}

TEST(CacheInfoReader, FirstElementObjectOrArrayAndRefusals) {
    agent::Agent agent;
    agent.ticket = "T";
    // Only the first row counts: the row of nines is well formed but must leave no trace in the
    // totals.
    auto totals = decode_cache_info(agent, envelope("[[1,2,3,4,5,6,7],[9,9,9,9,9,9,9]]"));
    ASSERT_TRUE(totals) << totals.error().text;
    // Two steps of dereference: the first opens the result, the second the totals, which can be
    // absent in a successful read.
    EXPECT_EQ(**totals, (CacheInfo{1, 2, 3, 4, 5, 6, 7}));
    auto object = decode_cache_info(agent, envelope(R"([{"total_cache_size":1,"free_cache_size":2,"count":3,)"
                                                    R"("total_plan_size":4,"min_plan_size":5,"max_plan_size":6,)"
                                                    R"("mean_plan_size":7,"shared":true}])"));
    ASSERT_TRUE(object) << object.error().text;
    EXPECT_EQ(**object, (CacheInfo{1, 2, 3, 4, 5, 6, 7}));
    // An empty array is a success without totals, so callers have to test the inner value as well
    // as the result.
    auto empty = decode_cache_info(agent, envelope("[]"));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);

    // Complete but for count, so it serves two cases: as it stands for the missing field, and with
    // its closing brace cut off and two counts appended for the duplicate.
    const std::string lacking_count = R"({"total_cache_size":1,"free_cache_size":2,"total_plan_size":4,)"
                                      R"("min_plan_size":5,"max_plan_size":6,"mean_plan_size":7})";
    struct Case {
        std::string output, error;
    };
    const Case cases[] = {
        {"[" + lacking_count + "]", "missing field `count`"},
        {"[" + lacking_count.substr(0, lacking_count.size() - 1) + R"(,"count":1,"count":2}])", "duplicate field `count`"},
        {"[[1,2,-1,4,5,6,7]]", "invalid value: integer `-1`, expected u64"},
        {"[[1,2,1.5,4,5,6,7]]", "invalid type: floating point `1.5`, expected u64"},
        {"[[1,2,3,4,5,6]]", "invalid length 6, expected struct CacheInfo with 7 elements"},
        {"[[1,2,3,4,5,6,7,8]]", "invalid length 8, expected fewer elements in array"},
        {R"("[[1,2,3,4,5,6,7]]")", "invalid type: string \"[[1,2,3,4,5,6,7]]\", expected a sequence"},
        {"[true]", "invalid type: boolean `true`, expected struct CacheInfo with 7 elements"},
    };
    for (const Case& c : cases) {
        auto read = decode_cache_info(agent, envelope(c.output));
        ASSERT_FALSE(read) << c.output;
        EXPECT_EQ(read.error().text, c.error) << c.output;
    }
    // These refusals come from a malformed output under a good envelope. They must not touch the
    // session: the ticket stays and no message is queued, unlike a refusal sent by the server
    // itself.
    EXPECT_EQ(agent.ticket, "T");
    EXPECT_TRUE(agent.messages.empty());
}

TEST(CacheReplies, ResultCodesEndTheSessionForTheTotalsOnly) {
    // The code must be an integer that fits: 0.0, the string "0", a number past the signed 64-bit
    // range and an absent code all give the same error in both readers, even though the output is
    // a valid empty list.
    for (const std::string body : {R"({"result_code":0.0,"output":[]})", R"({"result_code":"0","output":[]})",
                                   R"({"result_code":9223372036854775808,"output":[]})", R"({"output":[]})"}) {
        agent::Agent agent;
        auto totals = decode_cache_info(agent, body);
        ASSERT_FALSE(totals) << body;
        EXPECT_EQ(totals.error().text, "No result code");
        auto list = decode_plans_info(body);
        ASSERT_FALSE(list) << body;
        EXPECT_EQ(list.error().text, "No result code");
    }

    test::LogCapture log("error", test::LogCapture::Level::Left);
    agent::Agent agent;
    agent.ticket = "T";
    // Starts closed, so that the check below can see the totals reader open it.
    agent.login_open = false;
    const std::string refused = R"({"result_code":5,"output":"permission denied for view pg_plans"})";
    // The plans reader is given no agent and so cannot end the session. It reports the server's
    // text alone, without the code.
    auto list = decode_plans_info(refused);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().text, "permission denied for view pg_plans");
    // The same body through the totals reader puts the code before the text, queues a message,
    // drops the ticket and opens the login.
    auto totals = decode_cache_info(agent, refused);
    ASSERT_FALSE(totals);
    EXPECT_EQ(totals.error().text, "5: permission denied for view pg_plans");
    // The queued message keeps text and code apart; the "5: " prefix belongs to the error text
    // only.
    EXPECT_EQ(agent.messages, (std::vector<agent::Message>{{"permission denied for view pg_plans", 5}}));
    EXPECT_TRUE(agent.ticket.empty());
    EXPECT_TRUE(agent.login_open);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "velk::tree::instance::cache PlansList: parse error: permission denied for view pg_plans",
                  "velk::agent Vec<velk::tree::instance::cache::CacheInfo>: parse error: 5: permission denied for "
                  "view pg_plans"}));
}

// Id 7 comes at positions 0 and 2, so four plans become three entries, and "plan 2" replaces "plan
// 0".
TEST(PlanMap, AscendingIdsTheLaterPlanWinsAndTextsAreFilled) {
    PlansList list(4);
    const std::int64_t ids[] = {7, -3, 7, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        list[i].query_id = ids[i];
        // The query records the position in the list, which shows which of the two plans with id 7
        // was kept.
        list[i].query = fmt::format("plan {}", i);
    }
    const PlanMap map = build_plan_map(std::move(list));
    std::vector<std::int64_t> keys;
    for (const auto& [id, plan] : map) keys.push_back(id);
    EXPECT_EQ(keys, (std::vector<std::int64_t>{-3, 2, 7}));
    EXPECT_EQ(map.at(7)->query, "plan 2");
    EXPECT_EQ(map.at(-3)->query_id_text, "-3");
    EXPECT_EQ(map.at(2)->query_id_text, "2");
}

TEST(PlanCells, NumbersCostsAndLineCounts) {
    PlanInfo p;
    // The id cell is drawn from this text, not from the number, which stays at its default here.
    p.query_id_text = "-3";
    // The largest unsigned 64-bit value: a signed or floating conversion on the way to the cell
    // would change its digits.
    p.size = 18446744073709551615u;
    p.cost = 3.0f;
    const auto cells = plan_info_cells(p);
    EXPECT_EQ(cells[0].text, "-3");
    EXPECT_EQ(cells[0].key, "query_id");
    EXPECT_EQ(cells[1].text, "18446744073709551615");
    EXPECT_EQ(cells[3].text, "3");
    EXPECT_EQ(cells[10].text, "0 LOC");
    EXPECT_EQ(cells[10].key, "query");
    // Costs print in their shortest form: 3.0 gives "3", and 0.1f gives "0.1" rather than the
    // digits of its nearest binary value.
    p.cost = 0.1f;
    EXPECT_EQ(plan_info_cells(p)[3].text, "0.1");
    struct Lines {
        std::string text;
        std::size_t count;
    };
    // A newline ends a line and does not begin another, so "SELECT 1" and "SELECT 1\n" both count
    // 1 and "\n\n" counts 2. Text after the last newline still counts as a line.
    for (const Lines& l : {Lines{"", 0}, Lines{"SELECT 1", 1}, Lines{"SELECT 1\n", 1}, Lines{"SELECT\n1", 2},
                           Lines{"SELECT\n1\n", 2}, Lines{"\n\n", 2}})
        EXPECT_EQ(line_count(l.text), l.count) << l.text;
}

TEST(PlanFilter, CaseSensitiveSubstringsOfIdTextAndQuery) {
    // Sets only the two texts that the filter compares.
    const auto plan = [](std::string id, std::string query) {
        PlanInfo p;
        p.query_id_text = std::move(id);
        p.query = std::move(query);
        return p;
    };
    PlanInfo filter;
    EXPECT_FALSE(plan_filter_set(filter));
    // The id is matched as text anywhere within it: "12" finds 120 and -12, but not 21.
    filter.query_id_text = "12";
    EXPECT_TRUE(plan_filter_set(filter));
    EXPECT_TRUE(plan_row_matches(plan("12", ""), filter));
    EXPECT_TRUE(plan_row_matches(plan("120", ""), filter));
    EXPECT_TRUE(plan_row_matches(plan("-12", ""), filter));
    EXPECT_FALSE(plan_row_matches(plan("21", ""), filter));
    // Clears the id text first, since a leftover "12" would refuse both rows below whatever their
    // query.
    filter = {};
    filter.query = "select";
    EXPECT_FALSE(plan_row_matches(plan("1", "SELECT * FROM orders"), filter));
    EXPECT_TRUE(plan_row_matches(plan("1", "with x as (select 1)"), filter));
    filter.query_id_text = "2";  // both must hold
    EXPECT_FALSE(plan_row_matches(plan("1", "select"), filter));
}

}  // namespace
}  // namespace velk::tree::instance::cache
