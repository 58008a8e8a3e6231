/*
 * Checks, with no server or window involved, how reply text turns into the data behind the
 * profiling panel. Literal reply bodies go through decode_query_list; store_query_list then files
 * the records by id and fills in their display texts, so cells and filters are tested on stored
 * records. The graph tests pass hand-built profiles to build_query_graph and inspect the nodes and
 * links it leaves in the view. The two decoders follow different rules: a query field of the wrong
 * type falls back to a default, while a wrong profile field refuses the whole reply.
 */
#include "agent/decode.h"
#include "graph_view/graph_view.h"
#include "tree/instance/database/profiling/queries.h"
#include "tree/instance/database/profiling/query_graph.h"
#include "ui/glyphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velk::tree::instance::database::profiling {
namespace {

// The output is pasted in as it is, so it has to be JSON text already; a string output must bring
// its own quotes.
std::string list_body(std::string_view output) { return "{\"result_code\":0,\"output\":" + std::string(output) + "}"; }

TEST(QueryList, ReadsLenientlyAndKeepsTheLastOfOneIdInIdOrder) {
    // A record may be an object, where the unknown extra is ignored, or an array of seven values
    // in field order. The third record has the wrong type in all seven fields and still must not
    // cost the reply its good records.
    auto list = decode_query_list(list_body(
        R"([{"query_id":7,"backend_pid":70,"query_string":"a","query_started":"s","etc":"e","elapsed_counter":3,"estimated_total_counter":2.5,"extra":{}},)"
        R"([-2991956809982155314,12,"b","t","f",0.5,1],)"
        R"({"query_id":"12","backend_pid":12.0,"query_string":1,"query_started":null,"etc":5,"elapsed_counter":"3","estimated_total_counter":true},)"
        R"({"query_id":18446744073709551615,"backend_pid":[],"query_string":"","query_started":"","etc":"","elapsed_counter":{},"estimated_total_counter":null},)"
        R"([7,71,"later","","",0,0]])"));
    ASSERT_TRUE(list) << list.error().text;
    ASSERT_EQ(list->size(), 5u);
    EXPECT_EQ((*list)[0].elapsed_counter, 3.0) << "an integer counter reads as a double";
    EXPECT_EQ((*list)[1].query_id, -2991956809982155314);
    const Query& wrong = (*list)[2];
    EXPECT_EQ(wrong.query_id, 0) << "a string id";
    EXPECT_EQ(wrong.backend_pid, 0) << "12.0 is a fraction";
    EXPECT_EQ(wrong.query_string, "");
    EXPECT_EQ(wrong.etc, "");
    EXPECT_EQ(wrong.elapsed_counter, 0.0);
    EXPECT_EQ(wrong.estimated_total_counter, 0.0);
    // 18446744073709551615 is 2^64 - 1 and does not fit std::int64_t. It reads as 0, where a
    // wrapping cast would have given -1.
    EXPECT_EQ((*list)[3].query_id, 0) << "above the signed range";

    // The reference named wrong points into this list, so its checks come before the list is
    // handed over. Five records become three: the two with id 7 merge, and so do the two whose ids
    // fell back to 0.
    const QueryMap map = store_query_list(std::move(*list));
    std::vector<std::int64_t> ids;
    for (const auto& [id, q] : map) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-2991956809982155314, 0, 7})) << "negative ids first";
    EXPECT_EQ(map.at(7)->backend_pid, 71) << "the later record of one id wins";
    EXPECT_EQ(map.at(-2991956809982155314)->query_id_str, "-2991956809982155314");
    EXPECT_EQ(map.at(-2991956809982155314)->backend_pid_str, "12");
    EXPECT_EQ(map.at(0)->backend_pid_str, "0");
}

// An empty error marks a body that has to decode. The others show where leniency ends: a missing
// or repeated field, an array of six or eight values, or a record that is neither object nor array
// refuses the whole reply. The result code has to be an integer, so "0" and 0.0 both count as no
// code.
TEST(QueryList, RefusalsAndBadShapesAreErrors) {
    const struct {
        std::string body;
        std::string error;  // a part of the error text
    } cases[] = {
        {list_body("[]"), ""},
        {list_body(R"([{"query_id":1,"backend_pid":1,"query_string":"","query_started":"","elapsed_counter":0,"estimated_total_counter":0}])"),
         "missing field `etc`"},
        {list_body(R"([[1,2,"q","s","e",0]])"), "struct Query with 7 elements"},
        {list_body(R"([[1,2,"q","s","e",0,0,9]])"), "invalid length"},
        {list_body(R"([{"query_id":1,"query_id":2}])"), "duplicate field `query_id`"},
        {list_body("[5]"), "invalid type"},
        {list_body(R"("[]")"), "invalid type"},
        {R"({"result_code":0,"output":[],"output":[]})", "duplicate field `output`"},
        {R"({"result_code":0})", "missing field `output`"},
        {R"({"result_code":"0","output":[]})", "No result code"},
        {R"({"result_code":0.0,"output":[]})", "No result code"},
        {R"([1])", "No result code"},
        {"not json", "atom"},
    };
    for (const auto& c : cases) {
        auto list = decode_query_list(c.body);
        // The good case branches off before the search below, because an empty text would be found
        // in whatever error came back.
        if (c.error.empty()) {
            ASSERT_TRUE(list) << c.body;
            EXPECT_TRUE(list->empty());
            continue;
        }
        ASSERT_FALSE(list) << c.body;
        EXPECT_NE(list.error().text.find(c.error), std::string::npos) << c.body << " gave " << list.error().text;
    }
}

TEST(QueryList, ARefusalShowsTheOutputTextItself) {
    // The output is unescaped once, not first written as a quoted literal:
    // the operator sees the server's words, backslashes as sent.
    auto list = decode_query_list(R"({"result_code":3,"output":"permission denied for \"pg_stat\"\nC:\\x"})");
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().text, "permission denied for \"pg_stat\"\nC:\\x");
    auto bare = decode_query_list(R"({"result_code":3})");
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().text, "3") << "no output: the code stands for itself";
}

// A line break ends a line and does not open a new one: "select 1\nfrom t\n" has two breaks and
// two lines, while "a\nb\nc" has two breaks and three lines. Counters drop a needless fraction and
// use no exponent for 123456789012; NaN and infinity have texts of their own.
TEST(QueryList, CellsCountLinesAndWriteShortestCounters) {
    const struct {
        std::string text;
        std::string loc;
        double counter;
        std::string counter_text;
    } cases[] = {
        {"select 1", "1 LOC", 2.0, "2"},
        {"select 1\nfrom t\n", "2 LOC", 0.5, "0.5"},
        {"\n", "1 LOC", -0.25, "-0.25"},
        {"", "0 LOC", std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {"a\nb\nc", "3 LOC", std::numeric_limits<double>::infinity(), "inf"},
        {"x", "1 LOC", 123456789012.0, "123456789012"},
    };
    for (const auto& c : cases) {
        Query q;
        q.query_string = c.text;
        q.elapsed_counter = c.counter;
        std::vector<Query> one;
        one.push_back(std::move(q));
        // The line count and the counter texts are filled in by store_query_list, so the query has
        // to pass through it before its cells are read.
        const QueryMap map = store_query_list(std::move(one));
        const Query& stored = *map.begin()->second;
        const auto cells = running_query_row_cells(stored);
        EXPECT_EQ(stored.loc_text, c.loc) << c.text;
        EXPECT_EQ(cells[5].text, c.counter_text);
        EXPECT_EQ(cells[6].text, "0");
    }
    // Keys belong to the columns and not to the data, so a Query that was never stored will do.
    // Index 5 is the elapsed counter and 6 the estimate, the same numbering as in filter_boxes
    // below.
    const auto keys = running_query_row_cells(Query{});
    EXPECT_EQ(keys[0].key, "query_id");
    EXPECT_EQ(keys[6].key, "estimated_total_counter");
}

TEST(QueryFilter, EveryTextMustOccurCaseSensitively) {
    std::vector<Query> list;
    // The pids run as 100 plus the id, so id -1 has pid 99. Id 2 alone has its SQL in capitals, 10
    // alone started on the 15th, and 21 alone has an etc.
    for (std::int64_t id : {1, 2, 10, 21, -1}) {
        Query q;
        q.query_id = id;
        q.backend_pid = 100 + id;
        q.query_string = id == 2 ? "SELECT * FROM t" : "select * from t";
        q.query_started = id == 10 ? "2026-12-15 06:13" : "2026-12-14";
        q.etc = id == 21 ? "00:01" : "";
        list.push_back(std::move(q));
    }
    const QueryMap map = store_query_list(std::move(list));
    const auto kept = [&](const Query& filter) {
        std::vector<std::int64_t> out;
        for (const auto& [id, q] : map)
            if (query_matches_filter(*q, filter)) out.push_back(id);
        return out;
    };
    Query f;
    EXPECT_FALSE(any_filter_set(f));
    EXPECT_EQ(kept(f).size(), 5u);
    // A filter looks for a part of the text, not for equality: "1" occurs in -1, 1, 10 and 21 but
    // not in 2.
    f.query_id_str = "1";
    EXPECT_EQ(kept(f), (std::vector<std::int64_t>{-1, 1, 10, 21}));
    f = Query{};
    f.query_string = "select";
    EXPECT_TRUE(any_filter_set(f));
    EXPECT_EQ(kept(f), (std::vector<std::int64_t>{-1, 1, 10, 21})) << "capitals do not match";
    // The filter is not reset here: query_string still holds "select", and id 10 passes because it
    // satisfies both texts.
    f.query_started = "12-15";
    EXPECT_EQ(kept(f), (std::vector<std::int64_t>{10})) << "all texts together";
    f = Query{};
    f.etc = "00";
    EXPECT_EQ(kept(f), (std::vector<std::int64_t>{21}));
    f = Query{};
    f.backend_pid_str = "99";
    EXPECT_EQ(kept(f), (std::vector<std::int64_t>{-1}));
    Query boxes;
    // The slots point into the Query passed in, so it has to outlive them. A null slot is a column
    // without a filter, which a caller must test for before use.
    const auto b = filter_boxes(boxes);
    EXPECT_EQ(b[4], &boxes.etc);
    EXPECT_EQ(b[5], nullptr) << "Elapsed has no box";
    EXPECT_EQ(b[6], nullptr);
    EXPECT_EQ(dump_params(-5), R"({"query_id":-5})");
}

// A profile as the server numbers it: pre-order from 0, the top node its own parent.
QueryProfile profile(std::uint64_t id, std::uint64_t parent, plans::PlanNodeType ty = plans::PlanNodeType::SequentialScan,
                     bool current = false) {
    // Name and stats are made from the id, so a test can tell whose record a node ended up with:
    // profile(3, 0) carries rel3 and stats3.
    return {id, parent, ty, "rel" + std::to_string(id), "stats" + std::to_string(id), current};
}

const QueryProfile& payload(const graph_view::GraphNode& node) {
    return node.payload_as<ProfilePayload>()->profile();
}

std::vector<std::uint64_t> child_ids(const graph_view::GraphNode& node) {
    std::vector<std::uint64_t> out;
    for (const auto& [id, child] : node.children) out.push_back(id);
    return out;
}

// In the second order profile(2, 1) comes first, so node 1 is needed as a parent before its own
// record has been read, and the root is described last.
TEST(QueryGraph, BuildsTheTreeWhateverTheListOrder) {
    std::vector<QueryProfiles> orders{{profile(0, 0), profile(1, 0), profile(2, 1), profile(3, 0)},
                                      {profile(2, 1), profile(3, 0), profile(1, 0), profile(0, 0)}};
    for (QueryProfiles& list : orders) {
        graph_view::GraphView view;
        // The builder returns an error text when it fails, so an empty optional means that the
        // graph was built.
        ASSERT_FALSE(build_query_graph(view, std::move(list)));
        const auto root = view.root.lock();
        ASSERT_TRUE(root);
        EXPECT_EQ(root->id, 0u);
        EXPECT_EQ(payload(*root).relname, "rel0");
        EXPECT_EQ(child_ids(*root), (std::vector<std::uint64_t>{1, 3}));
        EXPECT_TRUE(root->parents.empty()) << "the top node names itself: no link to itself";
        EXPECT_EQ(child_ids(*view.nodes.at(1)), (std::vector<std::uint64_t>{2}));
        EXPECT_TRUE(view.nodes.at(2)->parents.contains(1));
        EXPECT_EQ(view.selection.lock(), root);
        EXPECT_EQ(view.nodes.size(), 4u);
    }
}

TEST(QueryGraph, EdgeCasesOfNumbering) {
    {
        graph_view::GraphView view;
        // Parent 4 has no record, yet with a single profile no placeholder is made for it, and the
        // node count stays at one.
        ASSERT_FALSE(build_query_graph(view, {profile(9, 4)}));
        EXPECT_EQ(payload(*view.root.lock()).node_id, 9u) << "a single profile is the root";
        EXPECT_EQ(view.nodes.size(), 1u);
    }
    {
        // Ids that do not start at 0: a child naming the root's own number
        // hangs under the root, and so does one naming 0.
        graph_view::GraphView view;
        ASSERT_FALSE(build_query_graph(view, {profile(6, 5), profile(7, 0), profile(5, 5)}));
        const auto root = view.root.lock();
        // The root is checked by its payload, because nodes has no entry under the root's own
        // number 5.
        EXPECT_EQ(payload(*root).node_id, 5u);
        EXPECT_EQ(child_ids(*root), (std::vector<std::uint64_t>{6, 7}));
        EXPECT_FALSE(view.nodes.contains(5)) << "no placeholder for the root's number";
    }
    {
        graph_view::GraphView view;
        // Three irregular cases in one list: parent 9 has no record, id 4 comes twice, and 2 names
        // 3 before 3 has been described.
        ASSERT_FALSE(build_query_graph(view, {profile(0, 0), profile(1, 9), profile(4, 0),
                                              profile(4, 0, plans::PlanNodeType::Hash), profile(2, 3), profile(3, 0)}));
        const auto root = view.root.lock();
        const auto& nine = *view.nodes.at(9);
        EXPECT_EQ(payload(nine), QueryProfile{}) << "an undescribed parent is a placeholder";
        EXPECT_EQ(child_ids(nine), (std::vector<std::uint64_t>{1}));
        EXPECT_FALSE(root->children.contains(9)) << "and is not reachable";
        EXPECT_EQ(payload(*view.nodes.at(4)).node_name, plans::PlanNodeType::Hash) << "the later of one id";
        EXPECT_EQ(child_ids(*root), (std::vector<std::uint64_t>{3, 4}));
        EXPECT_EQ(child_ids(*view.nodes.at(3)), (std::vector<std::uint64_t>{2})) << "linked before its own entry came";
        EXPECT_EQ(payload(*view.nodes.at(3)).relname, "rel3");
    }
}

TEST(QueryGraph, EmptyListKeepsThePreviousGraphAndRebuildsTopDown) {
    graph_view::GraphView view;
    ASSERT_FALSE(build_query_graph(view, {profile(0, 0), profile(1, 0)}));
    // Differs from what a build sets, so the checks can tell the refused build, which must leave
    // it alone, from the next good one, which resets it.
    view.direction = graph_view::Direction::LeftToRight;
    // Holding this pointer keeps the first root alive, so the new root cannot get the same address
    // by chance and the last comparison stays meaningful.
    const auto before = view.root.lock();
    EXPECT_EQ(build_query_graph(view, {}), std::optional<std::string>("no root!"));
    EXPECT_EQ(view.root.lock(), before);
    EXPECT_EQ(view.direction, graph_view::Direction::LeftToRight);
    ASSERT_FALSE(build_query_graph(view, {profile(0, 0)}));
    EXPECT_EQ(view.direction, graph_view::Direction::TopToBottom);
    EXPECT_NE(view.root.lock(), before);
}

TEST(QueryGraph, TitlesAndColours) {
    graph_view::GraphView view;
    ASSERT_FALSE(build_query_graph(view, {profile(0, 0, plans::PlanNodeType::SequentialScan, true),
                                          profile(1, 0, plans::PlanNodeType::IndexonlyScan)}));
    const auto& root = *view.root.lock();
    const std::string glyph(ui::glyph_utf8(0xE0B8));
    EXPECT_EQ(root.payload->payload_title(), glyph + " SequentialScan") << "the variant name, not the label";
    EXPECT_EQ(root.payload->payload_colour(), graph_view::premultiply(0, 255, 0, 255));
    EXPECT_EQ(view.nodes.at(1)->payload->payload_title(), glyph + " IndexonlyScan");
    EXPECT_EQ(view.nodes.at(1)->payload->payload_colour(), graph_view::Rgba{});
}

// An unknown field such as x is still ignored, and node_name may be a plain label or an object
// with the label as its key and null as its value. Ids are unsigned whole numbers: -1 is an
// invalid value and 1.5 an invalid type. Labels are compared by case, so "Seq scan" is unknown.
TEST(QueryProfilesReader, ReadsStrictly) {
    const auto read = [](std::string_view output) { return decode_query_profiles(list_body(output)); };
    auto good = read(R"([{"node_id":0,"parent_id":0,"node_name":"Index Only Scan","relname":"t_pkey","stats":"rows=1","is_current":true,"x":1},)"
                     R"([1,0,{"Seq Scan":null},"t","",false]])");
    ASSERT_TRUE(good) << good.error().text;
    EXPECT_EQ((*good)[0].node_name, plans::PlanNodeType::IndexonlyScan);
    EXPECT_TRUE((*good)[0].is_current);
    EXPECT_EQ((*good)[1].node_name, plans::PlanNodeType::SequentialScan);
    const struct {
        std::string output;
        std::string error;
    } bad[] = {
        {R"([[-1,0,"Seq Scan","","",false]])", "invalid value"},
        {R"([[1.5,0,"Seq Scan","","",false]])", "invalid type"},
        {R"([[1,0,"Seq Scan",null,"",false]])", "invalid type"},
        {R"([[1,0,"Seq Scan","",""]])", "struct QueryProfile with 6 elements"},
        {R"([[1,0,"Seq scan","","",false]])", "unknown variant"},
        {R"([{"node_id":1,"parent_id":0,"node_name":"Seq Scan","relname":"","is_current":false}])", "missing field `stats`"},
        {R"("[]")", "invalid type"},
    };
    for (const auto& c : bad) {
        auto r = read(c.output);
        ASSERT_FALSE(r) << c.output;
        EXPECT_NE(r.error().text.find(c.error), std::string::npos) << c.output << " gave " << r.error().text;
    }
}

}  // namespace
}  // namespace velk::tree::instance::database::profiling
