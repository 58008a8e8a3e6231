/*
 * Checks how query-plan JSON becomes Plan and Explain records, using both fixture files on disk
 * and short texts written inline. Fixture tests load a file through fixture() and walk the
 * resulting tree with find_type or find_if to reach the node under test. Inline tests go through
 * plan_of for one bare node, or through read_explain_documents for a whole array of documents, and
 * compare either the members or the exact error text. Further tests hold the nesting check and the
 * key lookup against a second, independent way of getting the same answer. The tests share no
 * mutable state, so they can run in any order, but the fixture ones need VELK_FIXTURE_DIR to name
 * a directory with a "plans" folder.
 */
#include "json/reader.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velk::tree::instance::database::plans {
namespace {

// Opens in binary mode so that the bytes reach the reader untranslated on every platform. A file
// that can't be opened gives an empty string rather than an error here.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

json::Result<Plan> plan_of(std::string_view text) { return Plan::deserialize(text); }

// Gives the error text, or the marker "<read>" when the text was accepted, so a comparison with an
// expected error fails visibly instead of touching an error that isn't there.
std::string error_of(std::string_view text) {
    auto r = plan_of(text);
    return r ? std::string("<read>") : r.error().text;
}

// Counts the node itself plus all its descendants, so a plan without children counts as 1.
std::size_t count_nodes(const Plan& p) {
    std::size_t n = 1;
    for (const Plan& c : p.plans) n += count_nodes(c);
    return n;
}

TEST(PlanFixtures, EveryRealPlanReadsWhole) {
    const std::filesystem::path dir = std::filesystem::path(VELK_FIXTURE_DIR) / "plans";
    std::size_t files = 0;
    // This form of directory_iterator throws if the directory doesn't exist, which fails the test
    // rather than skipping the loop.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        ++files;
        const std::string text = read_file(entry.path());
        auto docs = read_explain_documents(text);
        ASSERT_TRUE(docs) << entry.path().filename() << ": " << docs.error().text;
        ASSERT_EQ(docs->size(), 1u) << entry.path().filename();
        // Every node of the document became a record: count the objects
        // that carry a "Node Type" in the text.
        std::size_t in_text = 0;
        // The search includes both quotes, so only the exact server spelling of the key counts. It
        // resumes one byte after the last match, which can't find the same occurrence twice.
        for (std::size_t at = text.find("\"Node Type\""); at != std::string::npos;
             at = text.find("\"Node Type\"", at + 1))
            ++in_text;
        EXPECT_EQ(count_nodes((*docs)[0].plan), in_text) << entry.path().filename();
    }
    // Guards against a pass with nothing checked: with an empty or half-filled directory the loop
    // above would have little or nothing to fail on.
    EXPECT_GE(files, 30u);
}

// What the fixtures must show of the server's own forms.
struct FixtureCase {
    const char* file;
    const char* check;
};

// Searches depth first, a node before its children, and returns the first match or null. The
// pointer refers into the tree passed in, so it is valid only as long as that tree lives.
const Plan* find_type(const Plan& p, PlanNodeType ty) {
    if (p.node_type == ty) return &p;
    for (const Plan& c : p.plans)
        if (const Plan* f = find_type(c, ty)) return f;
    return nullptr;
}
// Same walk and same pointer lifetime as find_type, but with a free condition. The predicate is
// passed by value at each level, so state it changes inside one subtree isn't seen by the caller.
template <class Pred>
const Plan* find_if(const Plan& p, Pred pred) {
    if (pred(p)) return &p;
    for (const Plan& c : p.plans)
        if (const Plan* f = find_if(c, pred)) return f;
    return nullptr;
}

// Uses EXPECT rather than ASSERT because ASSERT returns without a value and so can't stand in a
// function that returns one. After a failure the caller gets a default Explain, and its own checks
// then run on that blank document.
Explain fixture(const char* name) {
    auto docs = read_explain_documents(read_file(std::filesystem::path(VELK_FIXTURE_DIR) / "plans" / name));
    EXPECT_TRUE(docs) << name << ": " << (docs ? "" : docs.error().text);
    if (!docs || docs->empty()) return {};
    return std::move((*docs)[0]);
}

// Each file must contain a node whose server spelling differs from, or has to be mapped onto, the
// enumerator. Passing the temporary document straight to find_type is fine here, since the pointer
// is only tested for null before the temporary is destroyed.
TEST(PlanFixtures, ServerSpellingsSelectTheirVariants) {
    EXPECT_TRUE(find_type(fixture("index_only_scan.json").plan, PlanNodeType::IndexonlyScan));
    EXPECT_TRUE(find_type(fixture("table_function_scan.json").plan, PlanNodeType::TablefuncScan));
    EXPECT_TRUE(find_type(fixture("merge_append.json").plan, PlanNodeType::Mergeappend));
    EXPECT_TRUE(find_type(fixture("parallel_gather.json").plan, PlanNodeType::Gather));
    EXPECT_TRUE(find_type(fixture("memoize.json").plan, PlanNodeType::Memoize));
    EXPECT_TRUE(find_type(fixture("incremental_sort.json").plan, PlanNodeType::IncrementalSort));
    EXPECT_TRUE(find_type(fixture("window_functions.json").plan, PlanNodeType::Windowagg));
    // One document must supply both types: the scan of the CTE and the recursive union.
    EXPECT_TRUE(find_type(fixture("cte.json").plan, PlanNodeType::CteScan));
    EXPECT_TRUE(find_type(fixture("cte.json").plan, PlanNodeType::RecursiveUnion));
    EXPECT_TRUE(find_type(fixture("sample_scan.json").plan, PlanNodeType::SampleScan));
    EXPECT_TRUE(find_type(fixture("tid_range_scan.json").plan, PlanNodeType::TidRangeScan));
}

// Looks at members whose values need special care: a count too large for 32 bits, and conditions
// or nested structures that the record holds as text.
TEST(PlanFixtures, MendedMembersKeepTheServersValues) {
    const Explain cross = fixture("cross_join.json");
    ASSERT_TRUE(cross.plan.plan_rows);
    // 3375000000000 is far above 4294967295, the largest unsigned 32-bit value, so a narrower
    // field would lose digits.
    EXPECT_EQ(*cross.plan.plan_rows, 3375000000000u);

    // The document is kept in a named local because find_if returns a pointer into its tree.
    // Calling find_if on the temporary from fixture() and using the result in a later statement
    // would leave the pointer dangling.
    const Explain fx_one_time_filter_false = fixture("one_time_filter_false.json");
    const Plan* off = find_if(fx_one_time_filter_false.plan, [](const Plan& p) { return bool(p.onetime_filter); });
    ASSERT_TRUE(off);
    // The filter is held as text, so a constant false is the five-letter string and the optional
    // itself is set. Testing the optional for truth therefore asks whether the filter is present,
    // not what it says.
    EXPECT_EQ(*off->onetime_filter, "false");
    const Explain fx_one_time_filter_condition = fixture("one_time_filter_condition.json");
    const Plan* cond = find_if(fx_one_time_filter_condition.plan, [](const Plan& p) { return bool(p.onetime_filter); });
    ASSERT_TRUE(cond);
    EXPECT_NE(cond->onetime_filter->find("now() >"), std::string::npos);

    const Explain fx_grouping_sets = fixture("grouping_sets.json");
    const Plan* sets = find_if(fx_grouping_sets.plan, [](const Plan& p) { return bool(p.grouping_sets); });
    ASSERT_TRUE(sets);
    // A nested array is kept as its JSON text, not as parsed records. The search below also fixes
    // the compact form: there is no space after the colon.
    EXPECT_EQ(sets->grouping_sets->front(), '[');
    EXPECT_NE(sets->grouping_sets->find("\"Hash Keys\":[[\"orders.status\"]]"), std::string::npos) << *sets->grouping_sets;

    const Explain fx_hash_join_bitmap = fixture("hash_join_bitmap.json");
    const Plan* grouped = find_if(fx_hash_join_bitmap.plan, [](const Plan& p) { return bool(p.group_keys); });
    ASSERT_TRUE(grouped);
    // The whole array is stored as text, brackets and quotes included, even when it has a single
    // key.
    EXPECT_EQ(*grouped->group_keys, "[\"c.name\"]");

    const Explain fx_incremental_sort = fixture("incremental_sort.json");
    const Plan* sorted = find_if(fx_incremental_sort.plan, [](const Plan& p) { return bool(p.fullsort_groups); });
    ASSERT_TRUE(sorted);
    // Here the stored JSON text is an object, so it starts with a brace where grouping_sets starts
    // with a bracket.
    EXPECT_EQ(sorted->fullsort_groups->front(), '{');
    EXPECT_NE(sorted->fullsort_groups->find("\"Group Count\""), std::string::npos);

    const Explain fx_tid_scan = fixture("tid_scan.json");
    const Plan* tid = find_type(fx_tid_scan.plan, PlanNodeType::TidScan);
    // Checks the pointer before the member, and stops the test if either is missing, because the
    // next line dereferences both.
    ASSERT_TRUE(tid && tid->tid_cond);
    EXPECT_EQ(*tid->tid_cond, "(ctid = '(0,1)'::tid)");
}

// Covers what sits beside the plan in a document: triggers, planning buffers, timings and
// settings.
TEST(PlanFixtures, DocumentMembers) {
    const Explain update = fixture("update_with_trigger.json");
    ASSERT_EQ(update.triggers.size(), 1u);
    EXPECT_EQ(update.triggers[0].trigger_name, "orders_audit");
    EXPECT_EQ(update.triggers[0].relation, "orders");
    EXPECT_EQ(update.triggers[0].calls, 20);
    EXPECT_TRUE(update.triggers[0].time);
    ASSERT_TRUE(update.planning);
    EXPECT_TRUE(update.planning->shared_hit_blocks);
    EXPECT_TRUE(update.execution_time && update.planning_time);
    // Only some node in the tree has to carry WAL figures, so the whole tree is searched instead
    // of the root alone.
    EXPECT_TRUE(find_if(update.plan, [](const Plan& p) { return p.wal_records.has_value(); }));

    const Explain parallel = fixture("parallel_gather.json");
    EXPECT_EQ(parallel.settings.work_mem, "8MB");
    EXPECT_EQ(parallel.settings.temp_buffers, "16MB");

    const Explain generic = fixture("generic_plan.json");
    // A generic plan is explained without running the statement, so the document has no execution
    // time and the optional must stay unset.
    EXPECT_FALSE(generic.execution_time);
    EXPECT_TRUE(generic.plan.plans.size() >= 1u);
}

// The node type is the one required member. Everything else may be absent: optionals stay unset,
// lists stay empty, and the colour and heat cells are still created, so code that dereferences
// them needs no null check after a read.
TEST(PlanReader, OnlyNodeType) {
    auto p = plan_of(R"({"Node Type": "Seq Scan"})");
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ(p->node_type, PlanNodeType::SequentialScan);
    // Tests presence, not value: a cost of 0 in the text would set the optional and make this
    // fail.
    EXPECT_FALSE(p->total_cost);
    EXPECT_FALSE(p->relation_name);
    EXPECT_TRUE(p->output.empty() && p->sort_key.empty() && p->presorted_key.empty() &&
                p->trigger_information.empty());
    EXPECT_TRUE(p->plans.empty());
    ASSERT_TRUE(p->colour && p->heat_ranges);
    EXPECT_EQ(*p->colour, PlanColour{});
    EXPECT_TRUE(p->heat_ranges->fields.empty());
}

// Server keys and snake_case keys are equal in standing and may be mixed within one object. The
// third text also puts the children before the type and writes the type as "HashJoin", so neither
// key order nor that spelling may change the result.
TEST(PlanReader, SnakeKeysAndMixedSpellings) {
    auto server = plan_of(R"({"Node Type": "Hash Join", "Total Cost": 2.5, "Plans": [{"Node Type": "Hash"}]})");
    auto snake = plan_of(R"({"node_type": "Hash Join", "total_cost": 2.5, "plans": [{"node_type": "Hash"}]})");
    auto mixed = plan_of(R"({"plans": [{"Node Type": "Hash"}], "node_type": "HashJoin", "Total Cost": 2.5})");
    for (auto* r : {&server, &snake, &mixed}) {
        ASSERT_TRUE(*r) << (*r).error().text;
        EXPECT_EQ((*r)->node_type, PlanNodeType::HashJoin);
        EXPECT_EQ((*r)->total_cost, 2.5f);
        ASSERT_EQ((*r)->plans.size(), 1u);
        EXPECT_EQ((*r)->plans[0].node_type, PlanNodeType::Hash);
    }
}

// Fixes the wording of each refusal and which fault wins when a text has several. Two spellings of
// one member count as a duplicate, even if the first value is null. Numbers are judged by their
// written form: 12.0 and 1e3 are whole, yet a count refuses them as floating point. Null is
// allowed for an optional member such as "Parallel Aware" but not for a list.
TEST(PlanReader, Refusals) {
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"Node Type": "Seq Scan", "Total Cost": 1, "total_cost": 2})", "duplicate field `total_cost`"},
        {R"({"Node Type": "Seq Scan", "Plans": [], "plans": []})", "duplicate field `plans`"},
        {R"({"Node Type": "Seq Scan", "Parallel Aware": null, "parallel_aware": true})",
         "duplicate field `parallel_aware`"},
        {R"({"Total Cost": 1})", "missing field `node_type`"},
        {R"({"Total Cost": "x"})", "invalid type: string \"x\", expected f64"},
        {R"({"Node Type": "Seq Scan", "Plan Rows": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"Node Type": "Seq Scan", "Plan Rows": 12.0})", "invalid type: floating point `12`, expected u64"},
        {R"({"Node Type": "Seq Scan", "Plan Rows": 1e3})", "invalid type: floating point `1000`, expected u64"},
        {R"({"Node Type": "Seq Scan", "Total Cost": "10"})", "invalid type: string \"10\", expected f64"},
        {R"({"Node Type": "Seq Scan", "Parallel Aware": "true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"Node Type": "Seq Scan", "Output": null})", "invalid type: null, expected a sequence"},
        {R"({"Node Type": "Seq Scan", "Output": [1]})", "invalid type: integer `1`, expected a string"},
        {R"({"Node Type": "Seq Scan", "Relation Name": 3})", "invalid type: integer `3`, expected a string"},
        {R"({"Node Type": {}})", "invalid value: map, expected map with a single key"},
        {R"({"Node Type": {"Sort": null, "Hash": null}})", "invalid value: map, expected map with a single key"},
        {R"({"Node Type": {"Sort": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"Node Type": 3})", "invalid type: integer `3`, expected string or map"},
        {R"({"Node Type": null})", "invalid type: null, expected string or map"},
        {R"({"Node Type": "Seq Scan", "Plans": null})", "invalid type: null, expected a sequence"},
        {R"({"Node Type": "Seq Scan", "Plans": [1]})", "invalid type: integer `1`, expected struct Plan"},
        {R"([1])", "invalid type: sequence, expected struct Plan"},
        // A faulty child is reported before a fault of its parent.
        {R"({"Total Cost": "x", "Plans": [{"Node Type": "nope"}]})", "unknown variant `nope`"},
        // A faulty member is reported before the missing type.
        {R"({"Total Cost": "x"})", "invalid type: string \"x\", expected f64"},
    };
    for (const Case& c : cases) {
        // Only the start of the message is compared, since some errors go on after the expected
        // part, as "unknown variant" does with its list of accepted spellings. If the text was
        // wrongly accepted, e is "<read>" and the comparison fails.
        const std::string e = error_of(c.json);
        EXPECT_EQ(e.substr(0, std::string_view(c.error).size()), c.error) << c.json;
    }
}

// Gathers in one node the unusual forms that must be accepted. The type may be a map of one name
// to null. Counts reach 4294967296, which is 2^32, and 18446744073709551615, the largest unsigned
// 64-bit value. The last two keys differ from known ones only in letter case, so they are unknown
// and skipped; were they matched, they would raise a duplicate or a type error.
TEST(PlanReader, Acceptances) {
    auto p = plan_of(R"({"Node Type": {"Index-Only Scan": null}, "Plan Rows": 4294967296,
        "Actual Rows": 18446744073709551615, "Total Cost": 10, "Parallel Aware": null,
        "One-Time Filter": true, "Output": [], "Plans": [], "Unknown Key": {"deep": [1, 2]},
        "node type": "Sort", "Total cost": "x"})");
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ(p->node_type, PlanNodeType::IndexonlyScan);
    EXPECT_EQ(p->plan_rows, 4294967296u);
    EXPECT_EQ(p->actual_rows, 18446744073709551615u);
    EXPECT_EQ(p->total_cost, 10.0f);
    // An explicit null leaves the optional unset, just as a missing key does.
    EXPECT_FALSE(p->parallel_aware);
    // A JSON boolean is accepted for this text member and stored as the word "true".
    EXPECT_EQ(p->onetime_filter, "true");
    EXPECT_TRUE(p->output.empty());
    EXPECT_TRUE(p->plans.empty());

    // An empty object is accepted in place of null as the payload of a type written as a map.
    auto empty_object = plan_of(R"({"Node Type": {"Sort": {}}})");
    ASSERT_TRUE(empty_object);
    EXPECT_EQ(empty_object->node_type, PlanNodeType::Sort);
}

// A node with many more members than usual (unknown keys, which the
// reader skips) reads, refuses and orders its faults as a small one does.
TEST(PlanReader, WideNodesReadAsNarrowOnes) {
    // Builds 100 extra members, `"Extra 0": 0, ` and so on, each with its trailing comma, so the
    // string can be put in front of the real members. Parent and child both get them.
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\"Extra " + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    const std::string node = "{" + wide + R"("Node Type": "Sort", "Total Cost": 4})";
    auto p = plan_of("{" + wide + R"("Node Type": "Hash", "Total Cost": 3, "Plans": [)" + node + "]}");
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ(p->node_type, PlanNodeType::Hash);
    EXPECT_EQ(p->total_cost, 3.0);
    ASSERT_EQ(p->plans.size(), 1u);
    EXPECT_EQ(p->plans[0].node_type, PlanNodeType::Sort);
    EXPECT_EQ(p->plans[0].total_cost, 4.0);

    EXPECT_EQ(error_of("{" + wide + R"("Node Type": "Sort", "Total Cost": 1, "total_cost": 2})"),
              "duplicate field `total_cost`");
    EXPECT_EQ(error_of("{" + wide + R"("Total Cost": 1})"), "missing field `node_type`");
    // 22 is the length of the expected text; the message continues after it. The parent's bad cost
    // is also a fault, but the child's must still be the one reported.
    EXPECT_EQ(error_of("{" + wide + R"("Total Cost": "x", "Plans": [{"Node Type": "nope"}]})").substr(0, 22),
              "unknown variant `nope`");
}

// An empty optional means the spelling must be refused. Matching is exact in case and spacing, so
// "seq scan" and a doubled space fail, while several fixed spellings may lead to one type, as "Seq
// Scan", "Sequential Scan" and "SequentialScan" do.
TEST(PlanReader, NodeTypeTexts) {
    struct Case {
        const char* text;
        std::optional<PlanNodeType> ty;
    };
    const Case cases[] = {
        {"Seq Scan", PlanNodeType::SequentialScan},      {"Sequential Scan", PlanNodeType::SequentialScan},
        {"SequentialScan", PlanNodeType::SequentialScan}, {"seq scan", std::nullopt},
        {"Seq  Scan", std::nullopt},                      {"Nest Loop", PlanNodeType::NestedLoop},
        {"Material", PlanNodeType::Materialize},          {"Agg", PlanNodeType::Aggregate},
        {"Window Agg", PlanNodeType::Windowagg},          {"WindowAgg", PlanNodeType::Windowagg},
        {"Windowagg", PlanNodeType::Windowagg},           {"Index-Only Scan", PlanNodeType::IndexonlyScan},
        {"Index Only Scan", PlanNodeType::IndexonlyScan}, {"IndexonlyScan", PlanNodeType::IndexonlyScan},
        {"Table Function Scan", PlanNodeType::TablefuncScan}, {"Merge Append", PlanNodeType::Mergeappend},
        {"Unknown", PlanNodeType::Unknown},               {"unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = plan_node_type_from_text(c.text);
        if (c.ty) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, *c.ty) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            // rfind with position 0 can match only at the very start, so comparing its result with
            // 0 is a prefix test. The message must quote the refused text and then begin the list
            // of accepted spellings in this order.
            EXPECT_EQ(r.error().text.rfind(std::string("unknown variant `") + c.text + "`, expected one of `Unknown`, `Agg`", 0), 0u)
                << r.error().text;
            EXPECT_NE(r.error().text.find("`WorktableScan`"), std::string::npos);
        }
    }
    EXPECT_EQ(plan_node_type_texts().size(), 90u);
    // Invalid bytes show as the replacement character in the error.
    auto bad = plan_node_type_from_bytes("Sort\xff");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text.rfind("unknown variant `Sort\xEF\xBF\xBD`", 0), 0u);
}

// Builds a document holding a chain of nodes, each the only child of the one before. With levels =
// 2 it gives [{"Plan": {"Node Type": "Result", "Plans": [{"Node Type": "Result"}]}}]. The brackets
// nest 2 * levels + 1 deep: two for the document, one object per node and one array between
// neighbours. At least one level is needed for valid JSON.
std::string nested_plan(int levels) {
    std::string text = "[{\"Plan\": ";
    for (int i = 0; i < levels; ++i) {
        text += "{\"Node Type\": \"Result\"";
        if (i + 1 < levels) text += ", \"Plans\": [";
    }
    for (int i = 0; i < levels; ++i) {
        text += "}";
        if (i + 1 < levels) text += "]";
    }
    text += "}]";
    return text;
}

// Fixes the limit from both sides: 127 open brackets are accepted and 128 are refused. By the
// depth formula of nested_plan, 63 levels nest 127 deep and pass, while 64 levels nest 129 deep
// and fail.
TEST(PlanReader, NestingLimit) {
    auto ok = read_explain_documents(nested_plan(63));
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(count_nodes((*ok)[0].plan), 63u);
    auto deep = read_explain_documents(nested_plan(64));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text, "recursion limit exceeded");
    // Brackets inside strings do not count; nesting anywhere does.
    EXPECT_TRUE(read_explain_documents(R"([{"Plan": {"Node Type": "Sort", "Filter": "[[[[{{{{\"]"}}])"));
    // The document's array and object add two to the 126 brackets, which makes 128, one too many.
    // The value belongs to an unknown key, so skipped content counts towards the depth as well.
    std::string unknown = "[{\"Plan\": {\"Node Type\": \"Sort\"}, \"x\": " + std::string(126, '[') + std::string(126, ']') + "}]";
    EXPECT_EQ(read_explain_documents(unknown).error().text, "recursion limit exceeded");
    // With 125 brackets the total is 127, the deepest nesting that is still read.
    std::string fits = "[{\"Plan\": {\"Node Type\": \"Sort\"}, \"x\": " + std::string(125, '[') + std::string(125, ']') + "}]";
    EXPECT_TRUE(read_explain_documents(fits));
    // A string ends at a quote after an even run of backslashes, not after an odd one.
    const std::string deep_after = R"([{"Plan": {"Node Type": "Sort", "Filter": "a\\"}, "x": )" +
                                   std::string(126, '[') + std::string(126, ']') + "}]";
    EXPECT_EQ(read_explain_documents(deep_after).error().text, "recursion limit exceeded");
    // Three backslashes before the quote are an escaped backslash and an escaped quote, so the
    // string stays open and the 200 brackets after it are only characters. The raw piece that
    // follows adds one more escaped quote and then the real end.
    const std::string quoted = R"([{"Plan": {"Node Type": "Sort", "Filter": "\\\")" + std::string(200, '[') +
                               R"(\""}}])";
    EXPECT_TRUE(read_explain_documents(quoted)) << "the brackets stand inside one string";
}

// The check on the parsed form against the scan of the text, over valid
// texts around the limit: arrays and objects mixed, brackets inside strings,
// and numbers whose stored value reads like a bracket or brace when taken
// for a type.
TEST(PlanReader, NestingOfAParsedTextAgreesWithTheScan) {
    const std::string look_alikes = "6557241057451446836, 8863084066665140788, 6701356245527302708, "
                                    "9007199254740996660, 2.218135755298947e+130, 2.9740338169586434e+284, "
                                    "9.526820527097236e+139, 1.2773377981035424e+294, 17293822569102704640";
    // Wraps the inner text in the given number of levels, either all arrays or arrays and objects
    // in turn, starting with an array. Closers are inserted at the front so that they come out in
    // reverse order of the openers.
    const auto nested = [](std::size_t depth, bool objects, const std::string& inside) {
        std::string open, close;
        for (std::size_t i = 0; i < depth; ++i) {
            const bool object = objects && i % 2 == 1;
            open += object ? "{\"k\": " : "[";
            close.insert(0, object ? "}" : "]");
        }
        return open + inside + close;
    };
    // Hand-written small texts, including bare scalars and strings that contain brackets or an
    // escaped quote.
    std::vector<std::string> cases = {"[]", "{}", "1", "\"[[[[\"", "[\"\\\"[[\", {\"a\": [[]]}]"};
    // The depths lie mostly around the limit, and the inner texts add none, one or three levels of
    // their own. A depth of 126 around a flat array therefore reaches 127, and a depth of 127
    // around it reaches 128.
    for (const std::size_t depth : {1u, 100u, 126u, 127u, 128u, 129u, 300u})
        for (const bool objects : {false, true})
            for (const std::string& inside : {std::string("0"), "[" + look_alikes + "]",
                                              "[" + look_alikes + ", " + look_alikes + ", " + look_alikes + "]",
                                              std::string(R"("]]]}}}[[[{{{\"")"), std::string("[[], {}, [[]]]")})
                cases.push_back(nested(depth, objects, inside));
    for (const std::string& text : cases) {
        auto parsed = json::Document::parse(text);
        ASSERT_TRUE(parsed) << text.substr(0, 80);
        // Only whether each form of the check returns something is compared, not what it says.
        EXPECT_EQ(check_plan_nesting(*parsed).has_value(), check_plan_nesting(text).has_value()) << text.substr(0, 300);
    }
    // Invalid texts too deep are refused for their depth, as before.
    EXPECT_EQ(read_explain_documents(std::string(200, '[') + "x").error().text, "recursion limit exceeded");
    EXPECT_EQ(Plan::deserialize("{\"a\": " + std::string(200, '{')).error().text, "recursion limit exceeded");
    // Twenty levels are well within the limit, so the stray character has to be reported as some
    // other error.
    EXPECT_NE(read_explain_documents(std::string(20, '[') + "x").error().text, "recursion limit exceeded");
}

// The top level must be an array, which may be empty. A bare object is refused, and so is text
// after the closing bracket.
TEST(ExplainReader, Documents) {
    EXPECT_TRUE(read_explain_documents("  []  ")->empty());
    EXPECT_FALSE(read_explain_documents(R"({"Plan": {"Node Type": "Sort"}})"));
    EXPECT_FALSE(read_explain_documents(R"([{"Plan": {"Node Type": "Sort"}}] x)"));

    auto mixed = read_explain_documents(R"([{"plan": {"Node Type": "Sort"}, "Planning Time": 0.5}])");
    ASSERT_TRUE(mixed) << mixed.error().text;
    EXPECT_EQ((*mixed)[0].planning_time, 0.5f);

    struct Case {
        const char* json;
        const char* error;
    };
    // Whole messages are compared here, not prefixes. "PLAN" in capitals is an unknown key, so the
    // plan counts as missing. 9223372036854775808 is 2^63, one more than a signed 64-bit integer
    // can hold.
    const Case refused[] = {
        {R"([{"Plan": {"Node Type": "Sort"}, "Planning Time": 1, "planning_time": 2}])",
         "duplicate field `planning_time`"},
        {R"([{"PLAN": {"Node Type": "Sort"}}])", "missing field `plan`"},
        {R"([{"Plan": {"Node Type": "Sort"}, "plan": {"Node Type": "Sort"}}])", "duplicate field `plan`"},
        {R"([{"Plan": {"Node Type": "Sort"}, "Query Identifier": 9223372036854775808}])",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"([{"Plan": {"Node Type": "Sort"}, "Settings": {"work_mem": "1MB", "work_mem": "2MB"}}])",
         "duplicate field `work_mem`"},
        {R"([{"Plan": {"Node Type": "Sort"}, "Triggers": [{"Calls": 1.5}]}])",
         "invalid type: floating point `1.5`, expected i64"},
        {R"([1])", "invalid type: integer `1`, expected struct Explain"},
    };
    for (const Case& c : refused) {
        auto r = read_explain_documents(c.json);
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().text, c.error) << c.json;
    }

    // One document with known members next to names to be skipped, such as "JIT" and
    // "enable_sort". "Work_mem" doesn't match because of its capital, so work_mem must stay empty
    // instead of becoming "9MB".
    auto full = read_explain_documents(R"([{"Plan": {"Node Type": "Sort"},
        "Settings": {"enable_sort": "off", "Work_mem": "9MB"},
        "Query Identifier": -42,
        "Planning": {"Temp Written Blocks": 3, "I/O Read Time": 0.1, "Shared Hit Blocks": 5000000000},
        "Triggers": [{"Trigger Name": "t", "Relation": "orders_archive", "Time": 1.5, "Calls": 7}],
        "JIT": {"Functions": 3}}])");
    ASSERT_TRUE(full) << full.error().text;
    const Explain& d = (*full)[0];
    EXPECT_EQ(d.settings.work_mem, "");
    EXPECT_EQ(d.settings.temp_buffers, "");
    EXPECT_EQ(d.query_identifier, -42);
    ASSERT_TRUE(d.planning);
    EXPECT_EQ(d.planning->temp_written_blocks, 3);
    EXPECT_EQ(d.planning->shared_hit_blocks, 5000000000);
    ASSERT_EQ(d.triggers.size(), 1u);
    EXPECT_EQ(d.triggers[0].trigger_name, "t");
    EXPECT_EQ(d.triggers[0].relation, "orders_archive");
    EXPECT_EQ(d.triggers[0].time, 1.5f);
    EXPECT_EQ(d.triggers[0].calls, 7);

    // The snake_case spelling works inside the nested planning object too, not just for the
    // document's own keys.
    auto same = read_explain_documents(R"([{"Plan": {"Node Type": "Sort"}, "planning": {"temp_written_blocks": 3}}])");
    ASSERT_TRUE(same);
    EXPECT_EQ((*same)[0].planning->temp_written_blocks, 3);
}

// plan_field_key returns a position in plan_fields(), and both spellings of a member must lead to
// the same row. The pointer difference computes that row, which relies on plan_fields() referring
// to the same storage at every call.
TEST(PlanReader, KeyTable) {
    std::size_t keys = 0;
    for (const PlanFieldInfo& f : plan_fields()) {
        EXPECT_EQ(plan_field_key(f.name), std::size_t(&f - plan_fields().data())) << f.name;
        EXPECT_EQ(plan_field_key(f.server_key), std::size_t(&f - plan_fields().data())) << f.server_key;
        // A member whose two spellings are equal adds one key, otherwise two, so the total counts
        // distinct spellings within rows. Adding or removing a member changes the figure below.
        keys += f.name == f.server_key ? 1 : 2;
    }
    EXPECT_EQ(keys, 186u);
    EXPECT_FALSE(plan_field_key("total cost"));
    EXPECT_FALSE(plan_field_key("Total_Cost"));
    EXPECT_FALSE(plan_field_key("Group Keys"));
    EXPECT_TRUE(plan_field_key("Group Key"));
    EXPECT_TRUE(plan_field_key("Full-sort Groups"));
    EXPECT_TRUE(plan_field_key("TID Cond"));
    // The list of children is read by Plan but has no row in this table, so its key finds nothing
    // here.
    EXPECT_FALSE(plan_field_key("Plans"));
}

// Cells are made in shared blocks: each node still gets a colour and a heat
// cell of its own, blank, that outlive the plan while a copy holds them.
TEST(PlanReader, EveryNodeReadHasCellsOfItsOwn) {
    // One parent and 600 children make 601 nodes, so the set of addresses below must end with 1202
    // different cells.
    std::string text = R"({"Node Type": "Append", "Plans": [)";
    for (int i = 0; i < 600; ++i) text += std::string(i ? "," : "") + R"({"Node Type": "Result"})";
    text += "]}";
    // Declared outside the block so that it survives the plan, which is destroyed at the closing
    // brace.
    std::optional<Plan> copy;
    {
        auto plan = plan_of(text);
        ASSERT_TRUE(plan) << plan.error().text;
        ASSERT_EQ(plan->plans.size(), 600u);
        std::vector<const Plan*> nodes{&*plan};
        for (const Plan& child : plan->plans) nodes.push_back(&child);
        std::set<const void*> cells;
        for (const Plan* node : nodes) {
            ASSERT_TRUE(node->colour && node->heat_ranges);
            EXPECT_EQ(*node->colour, PlanColour{});
            EXPECT_TRUE(node->heat_ranges->fields.empty());
            cells.insert(node->colour.get());
            cells.insert(node->heat_ranges.get());
        }
        EXPECT_EQ(cells.size(), 2 * nodes.size());
        *plan->plans[300].colour = {1, 2, 3, 4};
        EXPECT_EQ(*plan->plans[299].colour, PlanColour{});
        EXPECT_EQ(*plan->plans[301].colour, PlanColour{});
        // Taken from the last child. The writes after the block go through this copy's pointers
        // once the plan is gone, so they need the cells to be kept alive by the copy alone.
        copy = plan->plans[599].copy_without_children();
    }
    *copy->colour = {5, 6, 7, 8};
    copy->heat_ranges->fields[HeatMetric::TotalCost].enabled = true;
    EXPECT_EQ(*copy->colour, (PlanColour{5, 6, 7, 8}));
}

// The hashed index against a plain search of the member table, over every
// spelling and its near misses: one byte short, long, changed or recased.
TEST(PlanReader, KeyIndexAgreesWithAPlainSearch) {
    // The reference answer: a linear search that returns the first row with either spelling equal
    // to the key.
    const auto plain = [](std::string_view key) -> std::optional<std::size_t> {
        for (const PlanFieldInfo& f : plan_fields())
            if (f.name == key || f.server_key == key) return std::size_t(&f - plan_fields().data());
        return std::nullopt;
    };
    // The explicit length of 9 keeps the zero byte inside the key; built from the bare literal,
    // the string would stop after "Node".
    std::vector<std::string> cases = {"", "Plans", "plans", "x", std::string(300, 'a'), std::string("Node\0Type", 9)};
    for (const PlanFieldInfo& f : plan_fields())
        for (const std::string_view key : {f.name, f.server_key}) {
            // Every spelling must be non-empty: substr(1) throws on an empty string.
            const std::string k(key);
            cases.push_back(k);
            cases.push_back(k.substr(0, k.size() - 1));
            cases.push_back(k.substr(1));
            cases.push_back(k + " ");
            std::string changed = k;
            // Flipping the lowest bit alters one byte in the middle and keeps the length. The
            // result isn't assumed to be unknown; the plain search decides what the right answer
            // is.
            changed[changed.size() / 2] ^= 0x01;
            cases.push_back(changed);
            std::string recased = k;
            // Flipping bit 0x20 swaps the case of an ASCII letter, so "Total Cost" becomes "total
            // Cost".
            recased[0] ^= 0x20;
            cases.push_back(recased);
        }
    std::size_t found = 0;
    for (const std::string& key : cases) {
        EXPECT_EQ(plan_field_key(key), plain(key)) << '"' << key << '"';
        found += plain(key).has_value();
    }
    // A lower bound, not an exact count: a row with two equal spellings is tried twice, and a
    // changed key may happen to be another valid one.
    EXPECT_GE(found, 186u);  // every spelling at least
}

}  // namespace
}  // namespace velk::tree::instance::database::plans
