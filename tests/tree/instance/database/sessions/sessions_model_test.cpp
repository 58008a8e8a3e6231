/*
 * Checks how the JSON list of sessions becomes Process records and how those records become the
 * lock graph. The reader tests send text through read(), or a single record through one(), to
 * read_lock_list and look at fields or error texts. The graph tests fill a list and a pid map side
 * by side in Graph, hand both to build_lock_graph and look nodes up by id. Keys are strict and
 * values lenient: a missing or repeated key rejects the list, a value of the wrong type leaves a
 * default. Pid 0 marks an unreadable pid, while node id 0 is the graph's root.
 */
#include "tree/instance/database/sessions/lock_graph.h"
#include "tree/instance/database/sessions/process.h"

#include "json/reader.h"
#include "support/log_capture.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

namespace velk::tree::instance::database::sessions {
namespace {

using namespace std::chrono;

// The parsed document ends with this call, so the returned list must not point into its text.
// Parse errors and list errors come back through the same Result.
json::Result<LockList> read(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return read_lock_list(doc->root());
}

// A record with every key, the given members replaced.
std::string record(std::string_view overrides) {
    // Left without its closing brace so that further members can follow.
    std::string base = R"({"pid":1,"application_name":"a","backend_start":"2024-03-01T10:00:00Z","backend_type":"t",)"
                       R"("client_addr":"","client_hostname":"","db_name":"d","blocking_pids":[],"query":"q",)"
                       R"("query_id":null,"query_start":null,"query_age":"","query_age_sec":0,"status":"",)"
                       R"("tx_age":"","tx_age_sec":0,"user_name":"u","wait":"","wait_age":"",)"
                       R"("blocked_obj_list":[],"xid":null)";
    // Overrides are appended after the base members. A key the base already has then stands twice,
    // which the duplicate-field check uses, and a new key becomes an unknown extra member.
    if (!overrides.empty()) base += "," + std::string(overrides);
    return base + "}";
}

// The base record with some members replaced in place (a repeated key would
// reject the list).
Process one(std::string_view overrides) {
    // Walks the base record's members in order and takes the override's value where there is one.
    // A key that only the overrides have is dropped, so a new member cannot be tested through
    // here.
    const std::string text = record("");
    auto over = json::Document::parse("{" + std::string(overrides) + "}");
    EXPECT_TRUE(over) << overrides;
    std::string rebuilt = "{";
    auto base = json::Document::parse(text);
    bool first = true;
    for (auto [key, value] : simdjson::dom::object(base->root())) {
        simdjson::dom::element replaced;
        // get() returns an error code that is zero on success, hence the negation: true means the
        // override has this key.
        const bool has = !simdjson::dom::object(over->root())[key].get(replaced);
        if (!first) rebuilt += ",";
        first = false;
        rebuilt += fmt::format("\"{}\":{}", std::string_view(key), simdjson::minify(has ? replaced : value));
    }
    rebuilt += "}";
    auto r = read("[" + rebuilt + "]");
    EXPECT_TRUE(r) << (r ? "" : r.error().text);
    // A rejected list yields a default Process. The expectation above has then already failed, so
    // a default such as pid 0 cannot pass for a value that was read.
    return r && !r->empty() ? (*r)[0] : Process{};
}

TEST(SessionRecords, RealBlockingChainReads) {
    auto list = read(test::read_fixture("sessions/blocking_chain.json"));
    ASSERT_TRUE(list) << list.error().text;
    ASSERT_EQ(list->size(), 5u);
    const Process& idle = (*list)[0];
    EXPECT_EQ(idle.pid, 26748u);
    EXPECT_EQ(idle.query_id, "-2991956809982155314");
    // The fraction is kept down to the microsecond.
    EXPECT_EQ(idle.backend_start, sys_days{2026y / 12 / 15} + 3h + 10min + 2s + 118334us);
    EXPECT_EQ(idle.xid, "35738");
    const Process& alter = (*list)[2];
    EXPECT_EQ(alter.blocking_pids, (std::vector<std::uint64_t>{26748, 26995}));
    ASSERT_EQ(alter.blocked_obj_list.size(), 1u);  // "Table" with a capital is left out
    EXPECT_EQ(alter.blocked_obj_list[0].object_type, BlockedObjectType::Table);
    EXPECT_EQ((*list)[3].blocked_obj_list[0].object_type, BlockedObjectType::PartitionedTable);
    // The field is not optional: a default TimePoint stands for a start time that is not known.
    EXPECT_EQ((*list)[4].query_start, TimePoint{});
    // The reader leaves this text empty; it belongs to a record used as a filter.
    EXPECT_TRUE(idle.pid_str.empty());
}

TEST(SessionRecords, LenientValues) {
    // A negative, fractional or quoted pid becomes 0 instead of being wrapped, rounded or
    // converted.
    EXPECT_EQ(one(R"("pid":-5)").pid, 0u);
    EXPECT_EQ(one(R"("pid":12.0)").pid, 0u);
    EXPECT_EQ(one(R"("pid":"123")").pid, 0u);
    // The two id fields take opposite forms: query_id wants a JSON integer and xid wants a string.
    // The other form reads as no value.
    EXPECT_EQ(one(R"("query_id":"7")").query_id, std::nullopt);
    EXPECT_EQ(one(R"("query_id":7)").query_id, "7");
    // Query ids are kept as text, so both the largest unsigned and the smallest signed 64-bit
    // number survive unchanged.
    EXPECT_EQ(one(R"("query_id":18446744073709551615)").query_id, "18446744073709551615");
    EXPECT_EQ(one(R"("query_id":-9223372036854775808)").query_id, "-9223372036854775808");
    EXPECT_EQ(one(R"("query_id":1.5)").query_id, std::nullopt);
    EXPECT_EQ(one(R"("xid":42)").xid, std::nullopt);
    EXPECT_EQ(one(R"("xid":"731")").xid, "731");
    // Elements are judged one by one: -1 and the quoted 7 are dropped and 12 stays.
    EXPECT_EQ(one(R"("blocking_pids":[12,-1,"7"])").blocking_pids, std::vector<std::uint64_t>{12});
    EXPECT_TRUE(one(R"("blocking_pids":{"a":1})").blocking_pids.empty());
    // The first object is complete. The second has no lock_mode and is left out. The third is an
    // array read by position, lock mode then type then name, so two entries remain and the last is
    // an Index.
    const auto objects = one(R"("blocked_obj_list":[{"lock_mode":"m","object_type":"partitioned table",
        "schema_object_name":"s"},{"object_type":"table","schema_object_name":"s"},["m2","index","i"]])")
                             .blocked_obj_list;
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1].object_type, BlockedObjectType::Index);
}

TEST(SessionRecords, TimestampForms) {
    const TimePoint seven = sys_days{2024y / 3 / 1} + 7h;
    const TimePoint ten = sys_days{2024y / 3 / 1} + 10h;
    struct Case {
        std::string_view text;
        std::optional<TimePoint> at;
    };
    // Ten o'clock at +03 is seven o'clock UTC. A text without a zone is refused rather than taken
    // as UTC, as are a day that does not exist, a one-digit offset and letters after the zone; one
    // trailing space is accepted.
    const Case cases[] = {
        {"2024-03-01T10:00:00+03:00", seven},
        {"2024-03-01 10:00:00+03", seven},  // the server's timestamptz text
        {"2024-03-01 10:00:00 +0300", seven},
        {"2024-03-01 10:00:00.5Z", ten + 500ms},
        {"2024-03-01t10:00:00 UTC", ten},
        {"2024-03-01 10:00:00 utc ", ten},
        {"2024-03-01T10:00:00", std::nullopt},
        {"2024-02-30T10:00:00Z", std::nullopt},
        {"2024-03-01T10:00:00+3", std::nullopt},
        {"2024-03-01T10:00:00Zx", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_timestamp(c.text), c.at) << c.text;
    // Through the reader a time that cannot be read is the default TimePoint, not an error.
    EXPECT_EQ(one(R"("backend_start":12)").backend_start, TimePoint{});
}

TEST(SessionRecords, StrictKeysRejectTheWholeList) {
    const std::string missing_wait = record("");
    std::string without = missing_wait;
    // The text searched for is 10 characters long, and its closing quote after wait keeps it from
    // matching wait_age.
    without.replace(without.find(R"("wait":"",)"), 10, "");
    // A complete record stands first, to show that one bad record costs the whole list.
    auto r = read("[" + record("") + "," + without + "]");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "missing field `wait`");
    auto twice = read("[" + record(R"("pid":2)") + "]");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().text, "duplicate field `pid`");
    // A JSON string whose content is a pair of brackets, not an array.
    EXPECT_FALSE(read(R"("[]")"));
    EXPECT_FALSE(read("[5]"));
    auto empty = read("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Unknown keys are passed over, whatever their value holds.
    auto extra = read("[" + record(R"("extra":{"x":[1]})") + "]");
    EXPECT_TRUE(extra);
}

TEST(SessionRecords, EqualityComparesTheExplainCellByContent) {
    // Each default Process has an explain cell of its own: the write through b below must leave a
    // as it was.
    Process a, b;
    EXPECT_EQ(a, b);
    *b.pending_explain_sql = "select 1";
    EXPECT_NE(a, b);
    // A different cell, but again without a text, so the two are equal although the pointers
    // differ.
    b.pending_explain_sql = std::make_shared<std::optional<std::string>>();
    EXPECT_EQ(a, b);
}

// The lock graph of a list of (pid, blockers).
struct Graph {
    LockList list;
    // Keeps the sessions alive: nodes refer to them weakly, so process.lock() would be null
    // without this map.
    ProcessMap map;
    graph_view::GraphView view;
    explicit Graph(std::initializer_list<std::pair<std::uint64_t, std::vector<std::uint64_t>>> sessions) {
        for (const auto& [pid, blockers] : sessions) {
            Process p;
            p.pid = pid;
            p.blocking_pids = blockers;
            list.push_back(p);
            // For a repeated pid the list keeps both rows while the map keeps the later one.
            map[pid] = std::make_shared<Process>(p);
        }
        view = build_lock_graph(list, map);
    }
    // Ids in the order the node holds them, so a comparison also catches an extra child. An id
    // without a node throws.
    std::vector<std::uint64_t> children(std::uint64_t id) const {
        std::vector<std::uint64_t> out;
        for (const auto& [c, n] : view.nodes.at(id)->children) out.push_back(c);
        return out;
    }
    std::vector<std::uint64_t> parents(std::uint64_t id) const {
        std::vector<std::uint64_t> out;
        for (const auto& [p, n] : view.nodes.at(id)->parents) out.push_back(p);
        return out;
    }
    // No value means that nothing is selected, or that the selected node is gone.
    std::optional<std::uint64_t> selected() const {
        auto s = view.selection.lock();
        return s ? std::optional<std::uint64_t>(s->id) : std::nullopt;
    }
    const LockNode& lock(std::uint64_t id) const { return *view.nodes.at(id)->payload_as<LockNode>(); }
};

TEST(LockGraph, ChainsBlockersAndSelection) {
    // Sessions that neither wait nor block get no node, and without nodes there is no root either.
    Graph none{{1, {}}, {2, {}}};
    EXPECT_TRUE(none.view.nodes.empty());
    EXPECT_FALSE(none.selected());

    Graph chain{{10, {20}}, {20, {}}};
    // Id 0 is the root, and a blocker that waits for nobody hangs below it.
    EXPECT_EQ(chain.children(0), std::vector<std::uint64_t>{20});
    EXPECT_EQ(chain.children(20), std::vector<std::uint64_t>{10});
    EXPECT_EQ(chain.parents(20), std::vector<std::uint64_t>{0});
    EXPECT_EQ(chain.selected(), 0u);
    EXPECT_EQ(chain.lock(0).payload_title(), "Locks");
    EXPECT_EQ(chain.lock(10).process.lock(), chain.map.at(10));

    // Session 30 is one node with two parents, not one copy under each blocker.
    Graph two{{30, {40, 50}}, {40, {}}, {50, {}}};
    EXPECT_EQ(two.children(0), (std::vector<std::uint64_t>{40, 50}));
    EXPECT_EQ(two.parents(30), (std::vector<std::uint64_t>{40, 50}));

    // Each session waits for the other, so none is free to stand below a root.
    Graph cycle{{60, {70}}, {70, {60}}};
    EXPECT_FALSE(cycle.view.nodes.contains(0));
    EXPECT_FALSE(cycle.selected());
    // Session 80 waits for the cycle and nobody waits for it; with no root, the selection falls on
    // it.
    Graph cycle_and_tail{{60, {70}}, {70, {60}}, {80, {60}}};
    EXPECT_EQ(cycle_and_tail.selected(), 80u);

    Graph self{{5, {5}}};
    EXPECT_EQ(self.children(5), std::vector<std::uint64_t>{5});
}

TEST(LockGraph, BlockersWithoutRecordsRepeatedPidsAndUnreadablePids) {
    Graph orphan{{90, {95}}};
    const LockNode& blocker = orphan.lock(95);
    EXPECT_EQ(blocker.pid, 0u);
    EXPECT_TRUE(blocker.process.expired());
    EXPECT_EQ(blocker.payload_title(), "95");  // labelled by its id, not "Locks"
    // A blocker without a record is not hung below the root.
    EXPECT_TRUE(orphan.parents(95).empty());
    EXPECT_EQ(orphan.children(95), std::vector<std::uint64_t>{90});

    // The blockers come from the later row, but the edges come from both rows of the list as
    // given.
    Graph twice{{7, {5}}, {7, {6}}};
    EXPECT_EQ(twice.lock(7).blocked_by, std::vector<std::uint64_t>{6});
    EXPECT_EQ(twice.parents(7), (std::vector<std::uint64_t>{5, 6}));

    // Must exist before the graph is built, because the constructor triggers the warning.
    test::LogCapture log("warn");
    // Pid 0 would share its id with the root, so that session is left out. Its blocker 20 is still
    // drawn.
    Graph unreadable{{0, {20}}, {20, {}}};
    EXPECT_EQ(unreadable.children(0), std::vector<std::uint64_t>{20});  // only the real blocker
    EXPECT_TRUE(unreadable.children(20).empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WARN velk::tree::instance::database::sessions a session without "
                                                    "a readable pid is left out of the lock graph"});

    EXPECT_EQ(lock_node_label(4711), "4711");
    EXPECT_EQ(lock_node_label(18446744073709551615u), "18446744073709551615");
}

TEST(LockGraph, RealChainFromTheFixture) {
    auto list = read(test::read_fixture("sessions/blocking_chain.json"));
    ASSERT_TRUE(list);
    ProcessMap map;
    for (const Process& p : *list) map[p.pid] = std::make_shared<Process>(p);
    const graph_view::GraphView view = build_lock_graph(*list, map);
    std::vector<std::uint64_t> ids;
    for (const auto& [id, n] : view.nodes) ids.push_back(id);
    // The fixture has five sessions, but one takes no part in the locks; the fifth id is the root.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{0, 26748, 26995, 27169, 27201}));
    EXPECT_EQ(view.selection.lock()->id, 0u);
}

}  // namespace
}  // namespace velk::tree::instance::database::sessions
