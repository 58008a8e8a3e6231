/*
 * Turns the texts of an EXPLAIN document into enumerators and back, using constant tables held in
 * this file. A node type goes from a JSON value to its bytes, then to a binary search over a
 * sorted copy of the text table; a miss comes back as an error that lists the accepted texts. Keys
 * of the small records are found by a linear scan instead, and a miss there is an empty optional,
 * not an error. In the other direction names and code points are read by position, so those tables
 * have to follow the order of their enums. The only state made at run time is the sorted copy,
 * built on first use and constant afterwards.
 */
#include "tree/instance/database/plans/node_type.h"

#include "json/reader.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velk::tree::instance::database::plans {

namespace {

// One row per node type. The name views a string literal, so the views handed out by the accessors
// stay valid for the whole run.
struct VariantRow {
    PlanNodeType ty;
    std::string_view name;
    char32_t code_point;
};

// Rows stand in enum order because the accessors index this table by the enumerator's value:
// BitmapHeapScan has the value 3 and is the fourth row. A new enumerator needs its row at the same
// position. Several variants share one code point, 0xE0B8 for the scans for example, so a code
// point can't be mapped back to a variant.
constexpr VariantRow kVariants[] = {
    {PlanNodeType::Unknown, "Unknown", 0xE3E9},
    {PlanNodeType::Aggregate, "Aggregate", 0xEAB8},
    {PlanNodeType::Append, "Append", 0xE542},
    {PlanNodeType::BitmapHeapScan, "BitmapHeapScan", 0xE0B8},
    {PlanNodeType::BitmapIndexScan, "BitmapIndexScan", 0xE0B8},
    {PlanNodeType::Bitmapand, "Bitmapand", 0xE13C},
    {PlanNodeType::Bitmapor, "Bitmapor", 0xE136},
    {PlanNodeType::CteScan, "CteScan", 0xE0B8},
    {PlanNodeType::CustomScan, "CustomScan", 0xE0B8},
    {PlanNodeType::ForeignScan, "ForeignScan", 0xE0B8},
    {PlanNodeType::FunctionScan, "FunctionScan", 0xE0B8},
    {PlanNodeType::Gather, "Gather", 0xE09A},
    {PlanNodeType::GatherMerge, "GatherMerge", 0xE09A},
    {PlanNodeType::Group, "Group", 0xEB16},
    {PlanNodeType::Groupaggregate, "Groupaggregate", 0xEAB8},
    {PlanNodeType::Hash, "Hash", 0xE2A2},
    {PlanNodeType::HashJoin, "HashJoin", 0xE2A2},
    {PlanNodeType::Hashaggregate, "Hashaggregate", 0xE2A2},
    {PlanNodeType::Hashsetop, "Hashsetop", 0xE2A2},
    {PlanNodeType::IncrementalSort, "IncrementalSort", 0xE444},
    {PlanNodeType::IndexScan, "IndexScan", 0xE0B8},
    {PlanNodeType::IndexonlyScan, "IndexonlyScan", 0xE0B8},
    {PlanNodeType::Limit, "Limit", 0xE512},
    {PlanNodeType::Lockrows, "Lockrows", 0xE302},
    {PlanNodeType::Materialize, "Materialize", 0xE2DA},
    {PlanNodeType::Memoize, "Memoize", 0xE63E},
    {PlanNodeType::MergeJoin, "MergeJoin", 0xED3E},
    {PlanNodeType::Mergeappend, "Mergeappend", 0xED3E},
    {PlanNodeType::Mixedaggregate, "Mixedaggregate", 0xEAB8},
    {PlanNodeType::Modifytable, "Modifytable", 0xE476},
    {PlanNodeType::NamedTuplestoreScan, "NamedTuplestoreScan", 0xE0B8},
    {PlanNodeType::NestedLoop, "NestedLoop", 0xE67C},
    {PlanNodeType::Projectset, "Projectset", 0xEB54},
    {PlanNodeType::RecursiveUnion, "RecursiveUnion", 0xE67C},
    {PlanNodeType::Result, "Result", 0xEA38},
    {PlanNodeType::SampleScan, "SampleScan", 0xE0B8},
    {PlanNodeType::SequentialScan, "SequentialScan", 0xE0B8},
    {PlanNodeType::Setop, "Setop", 0xE31E},
    {PlanNodeType::Sort, "Sort", 0xE444},
    {PlanNodeType::SubqueryScan, "SubqueryScan", 0xE0B8},
    {PlanNodeType::TablefuncScan, "TablefuncScan", 0xE0B8},
    {PlanNodeType::TidRangeScan, "TidRangeScan", 0xE0B8},
    {PlanNodeType::TidScan, "TidScan", 0xE0B8},
    {PlanNodeType::Unique, "Unique", 0xE5AA},
    {PlanNodeType::ValuesScan, "ValuesScan", 0xE0B8},
    {PlanNodeType::Windowagg, "Windowagg", 0xEAB8},
    {PlanNodeType::WorktableScan, "WorktableScan", 0xE0B8},
};
// Stops the build when a row is added or dropped without changing the count. It compares numbers
// only; two rows in swapped order still compile, so the order has to be kept by hand.
static_assert(std::size(kVariants) == kPlanNodeTypeCount);

// One accepted spelling and the variant it stands for. Several rows may lead to one variant, but
// each text may occur only once, as the binary search takes a single row for a text.
struct TextRow {
    std::string_view text;
    PlanNodeType ty;
};

// The order here is what a user sees in the error of an unknown text, so a new spelling belongs
// inside the group of its variant. This is not a sorted table: "BitmapHeapScan" stands before
// "Bitmap Index Scan", although a blank sorts before "H". The search therefore needs its own
// sorted copy.
constexpr TextRow kTexts[] = {
    {"Unknown", PlanNodeType::Unknown},
    {"Agg", PlanNodeType::Aggregate},
    {"Aggregate", PlanNodeType::Aggregate},
    {"Append", PlanNodeType::Append},
    {"Bitmap Heap Scan", PlanNodeType::BitmapHeapScan},
    {"BitmapHeapScan", PlanNodeType::BitmapHeapScan},
    {"Bitmap Index Scan", PlanNodeType::BitmapIndexScan},
    {"BitmapIndexScan", PlanNodeType::BitmapIndexScan},
    {"BitmapAnd", PlanNodeType::Bitmapand},
    {"Bitmapand", PlanNodeType::Bitmapand},
    {"BitmapOr", PlanNodeType::Bitmapor},
    {"Bitmapor", PlanNodeType::Bitmapor},
    {"CTE Scan", PlanNodeType::CteScan},
    {"CteScan", PlanNodeType::CteScan},
    {"Custom Scan", PlanNodeType::CustomScan},
    {"CustomScan", PlanNodeType::CustomScan},
    {"Foreign Scan", PlanNodeType::ForeignScan},
    {"ForeignScan", PlanNodeType::ForeignScan},
    {"Function Scan", PlanNodeType::FunctionScan},
    {"FunctionScan", PlanNodeType::FunctionScan},
    {"Gather", PlanNodeType::Gather},
    {"Gather Merge", PlanNodeType::GatherMerge},
    {"GatherMerge", PlanNodeType::GatherMerge},
    {"Group", PlanNodeType::Group},
    {"GroupAggregate", PlanNodeType::Groupaggregate},
    {"Groupaggregate", PlanNodeType::Groupaggregate},
    {"Hash", PlanNodeType::Hash},
    {"Hash Join", PlanNodeType::HashJoin},
    {"HashJoin", PlanNodeType::HashJoin},
    {"HashAggregate", PlanNodeType::Hashaggregate},
    {"Hashaggregate", PlanNodeType::Hashaggregate},
    {"HashSetOp", PlanNodeType::Hashsetop},
    {"Hashsetop", PlanNodeType::Hashsetop},
    {"Incremental Sort", PlanNodeType::IncrementalSort},
    {"IncrementalSort", PlanNodeType::IncrementalSort},
    {"Index Scan", PlanNodeType::IndexScan},
    {"IndexScan", PlanNodeType::IndexScan},
    {"Index Only Scan", PlanNodeType::IndexonlyScan},
    {"Index-Only Scan", PlanNodeType::IndexonlyScan},
    {"IndexonlyScan", PlanNodeType::IndexonlyScan},
    {"Limit", PlanNodeType::Limit},
    {"LockRows", PlanNodeType::Lockrows},
    {"Lockrows", PlanNodeType::Lockrows},
    {"Material", PlanNodeType::Materialize},
    {"Materialize", PlanNodeType::Materialize},
    {"Memoize", PlanNodeType::Memoize},
    {"Merge Join", PlanNodeType::MergeJoin},
    {"MergeJoin", PlanNodeType::MergeJoin},
    {"Merge Append", PlanNodeType::Mergeappend},
    {"MergeAppend", PlanNodeType::Mergeappend},
    {"Mergeappend", PlanNodeType::Mergeappend},
    {"MixedAggregate", PlanNodeType::Mixedaggregate},
    {"Mixedaggregate", PlanNodeType::Mixedaggregate},
    {"ModifyTable", PlanNodeType::Modifytable},
    {"Modifytable", PlanNodeType::Modifytable},
    {"Named Tuplestore Scan", PlanNodeType::NamedTuplestoreScan},
    {"NamedTuplestoreScan", PlanNodeType::NamedTuplestoreScan},
    {"Nest Loop", PlanNodeType::NestedLoop},
    {"Nested Loop", PlanNodeType::NestedLoop},
    {"NestedLoop", PlanNodeType::NestedLoop},
    {"ProjectSet", PlanNodeType::Projectset},
    {"Projectset", PlanNodeType::Projectset},
    {"Recursive Union", PlanNodeType::RecursiveUnion},
    {"RecursiveUnion", PlanNodeType::RecursiveUnion},
    {"Result", PlanNodeType::Result},
    {"Sample Scan", PlanNodeType::SampleScan},
    {"SampleScan", PlanNodeType::SampleScan},
    {"Seq Scan", PlanNodeType::SequentialScan},
    {"Sequential Scan", PlanNodeType::SequentialScan},
    {"SequentialScan", PlanNodeType::SequentialScan},
    {"SetOp", PlanNodeType::Setop},
    {"Setop", PlanNodeType::Setop},
    {"Sort", PlanNodeType::Sort},
    {"Subquery Scan", PlanNodeType::SubqueryScan},
    {"SubqueryScan", PlanNodeType::SubqueryScan},
    {"Table Function Scan", PlanNodeType::TablefuncScan},
    {"TableFunc Scan", PlanNodeType::TablefuncScan},
    {"TablefuncScan", PlanNodeType::TablefuncScan},
    {"Tid Range Scan", PlanNodeType::TidRangeScan},
    {"TidRangeScan", PlanNodeType::TidRangeScan},
    {"Tid Scan", PlanNodeType::TidScan},
    {"TidScan", PlanNodeType::TidScan},
    {"Unique", PlanNodeType::Unique},
    {"Values Scan", PlanNodeType::ValuesScan},
    {"ValuesScan", PlanNodeType::ValuesScan},
    {"Window Agg", PlanNodeType::Windowagg},
    {"WindowAgg", PlanNodeType::Windowagg},
    {"Windowagg", PlanNodeType::Windowagg},
    {"WorkTable Scan", PlanNodeType::WorktableScan},
    {"WorktableScan", PlanNodeType::WorktableScan},
};

// The texts alone, in table order, computed at compile time from kTexts so that the error list
// can't drift from what the lookup accepts.
constexpr auto kTextList = [] {
    std::array<std::string_view, std::size(kTexts)> out{};
    for (std::size_t i = 0; i < std::size(kTexts); ++i) out[i] = kTexts[i].text;
    return out;
}();

// Sorted once for the lookup; the table itself keeps the order errors list.
const std::array<TextRow, std::size(kTexts)>& sorted_texts() {
    // A function-local static: the first call builds the array, and C++ guarantees that this
    // happens once even when threads call at the same time. Later calls only read it.
    static const auto sorted = [] {
        std::array<TextRow, std::size(kTexts)> out{};
        std::copy(std::begin(kTexts), std::end(kTexts), out.begin());
        // string_view compares byte by byte, so upper case sorts before lower case. The lookup
        // must use this same comparison, or its binary search would miss rows that exist.
        std::sort(out.begin(), out.end(), [](const TextRow& a, const TextRow& b) { return a.text < b.text; });
        return out;
    }();
    return sorted;
}

// Compares the key with each row from the top and returns the first match; case and blanks count.
// The largest table passed in has 20 rows, so no sorted copy is kept for these.
template <class E, std::size_t N>
std::optional<E> find_key(const std::pair<std::string_view, E> (&table)[N], std::string_view key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return std::nullopt;
}

// Each member is accepted in two spellings, with blanks and capitals or in snake case, and both
// lead to the same enumerator. "Plan" has no row, so the lookup returns nothing for it and the
// caller has to handle that key itself.
constexpr std::pair<std::string_view, ExplanationField> kExplanationKeys[] = {
    {"Settings", ExplanationField::Settings},
    {"settings", ExplanationField::Settings},
    {"Query Identifier", ExplanationField::QueryIdentifier},
    {"query_identifier", ExplanationField::QueryIdentifier},
    {"Execution Time", ExplanationField::ExecutionTime},
    {"execution_time", ExplanationField::ExecutionTime},
    {"Planning Time", ExplanationField::PlanningTime},
    {"planning_time", ExplanationField::PlanningTime},
    {"Planning", ExplanationField::Planning},
    {"planning", ExplanationField::Planning},
    {"Triggers", ExplanationField::Triggers},
    {"triggers", ExplanationField::Triggers},
};
// Indexed by the value of ExplanationField, so the names must keep the enum's order; no assertion
// ties the two together. The same holds for the other name arrays below.
constexpr std::string_view kExplanationNames[] = {"settings", "query_identifier", "execution_time",
                                                  "planning_time", "planning", "triggers"};

// Settings have a single spelling each, already in snake case, unlike the members of the other
// records.
constexpr std::pair<std::string_view, SettingsField> kSettingsKeys[] = {
    {"temp_buffers", SettingsField::TempBuffers},
    {"work_mem", SettingsField::WorkMem},
};
constexpr std::string_view kSettingsNames[] = {"temp_buffers", "work_mem"};

constexpr std::pair<std::string_view, TriggerField> kTriggerKeys[] = {
    {"Trigger Name", TriggerField::TriggerName}, {"trigger_name", TriggerField::TriggerName},
    {"Relation", TriggerField::Relation},        {"relation", TriggerField::Relation},
    {"Time", TriggerField::Time},                {"time", TriggerField::Time},
    {"Calls", TriggerField::Calls},              {"calls", TriggerField::Calls},
};
constexpr std::string_view kTriggerNames[] = {"trigger_name", "relation", "time", "calls"};

// Both spellings of a counter lead to one enumerator, so a caller that tracks members by
// enumerator sees "Temp Read Blocks" and "temp_read_blocks" as the same field.
constexpr std::pair<std::string_view, PlanBuffersField> kBufferKeys[] = {
    {"Shared Hit Blocks", PlanBuffersField::SharedHitBlocks},
    {"shared_hit_blocks", PlanBuffersField::SharedHitBlocks},
    {"Shared Read Blocks", PlanBuffersField::SharedReadBlocks},
    {"shared_read_blocks", PlanBuffersField::SharedReadBlocks},
    {"Shared Dirtied Blocks", PlanBuffersField::SharedDirtiedBlocks},
    {"shared_dirtied_blocks", PlanBuffersField::SharedDirtiedBlocks},
    {"Shared Written Blocks", PlanBuffersField::SharedWrittenBlocks},
    {"shared_written_blocks", PlanBuffersField::SharedWrittenBlocks},
    {"Local Hit Blocks", PlanBuffersField::LocalHitBlocks},
    {"local_hit_blocks", PlanBuffersField::LocalHitBlocks},
    {"Local Read Blocks", PlanBuffersField::LocalReadBlocks},
    {"local_read_blocks", PlanBuffersField::LocalReadBlocks},
    {"Local Dirtied Blocks", PlanBuffersField::LocalDirtiedBlocks},
    {"local_dirtied_blocks", PlanBuffersField::LocalDirtiedBlocks},
    {"Local Written Blocks", PlanBuffersField::LocalWrittenBlocks},
    {"local_written_blocks", PlanBuffersField::LocalWrittenBlocks},
    {"Temp Read Blocks", PlanBuffersField::TempReadBlocks},
    {"temp_read_blocks", PlanBuffersField::TempReadBlocks},
    {"Temp Written Blocks", PlanBuffersField::TempWrittenBlocks},
    {"temp_written_blocks", PlanBuffersField::TempWrittenBlocks},
};
// Has to follow PlanBuffersField: shared, local, then temp, where temp has only read and written.
// LocalHitBlocks has the value 4 and so gives the fifth name.
constexpr std::string_view kBufferNames[] = {
    "shared_hit_blocks", "shared_read_blocks", "shared_dirtied_blocks", "shared_written_blocks",
    "local_hit_blocks",  "local_read_blocks",  "local_dirtied_blocks",  "local_written_blocks",
    "temp_read_blocks",  "temp_written_blocks",
};

}  // namespace

// The value is used as a row index without a range check, so `ty` must be a declared enumerator,
// not a number cast to the type.
std::string_view plan_node_type_name(PlanNodeType ty) { return kVariants[std::size_t(ty)].name; }
char32_t plan_node_type_code_point(PlanNodeType ty) { return kVariants[std::size_t(ty)].code_point; }
// The span views a constant array with static storage, so callers may keep it.
std::span<const std::string_view> plan_node_type_texts() { return kTextList; }

json::Result<PlanNodeType> plan_node_type_from_text(std::string_view text) {
    const auto& sorted = sorted_texts();
    // Finds the first row whose text is not less than the wanted one. That row may be past the end
    // or merely the next larger text, which is why equality is tested afterwards: "Seq" lands on
    // "Seq Scan" and is refused, while "Seq Scan" itself gives SequentialScan.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), text,
                                     [](const TextRow& row, std::string_view t) { return row.text < t; });
    if (it != sorted.end() && it->text == text) return it->ty;
    // The error lists the texts from kTextList rather than from the sorted copy, which keeps the
    // variants grouped.
    return std::unexpected(json::unknown_variant(text, kTextList));
}

json::Result<PlanNodeType> plan_node_type_from_bytes(std::string_view bytes) {
    auto found = plan_node_type_from_text(bytes);
    // The lookup can run before the UTF-8 check because the table holds only ASCII texts, so
    // malformed bytes can't match a row. A hit, or a miss on well-formed text, is returned as it
    // is; only a miss on malformed bytes has its error built again from the repaired text.
    if (found || text::is_valid_utf8(bytes)) return found;
    return std::unexpected(json::unknown_variant(text::to_utf8_lossy(bytes), kTextList));
}

json::Result<PlanNodeType> plan_node_type_from_value(json::Value value) {
    std::string_view text;
    // simdjson's get returns an error code that is zero on success, so the negated call means the
    // value is a string. The tests for an object below read the same way: a true result without
    // the negation is a failure.
    if (!value.get_string().get(text)) return plan_node_type_from_bytes(text);
    simdjson::dom::object object;
    if (value.get_object().get(object)) return std::unexpected(json::invalid_type(value, "string or map"));
    // Refuses an empty object as well as one with several keys. It also has to come before the
    // next step, which reads the first member without testing for the end.
    if (object.size() != 1) return json::fail("invalid value: map, expected map with a single key");
    const auto [key, inner] = *object.begin();
    simdjson::dom::object inner_object;
    // The object's size is read only if the get before it succeeded, as inner_object is not filled
    // otherwise. {"Sort": null} and {"Sort": {}} pass, {"Sort": 1} does not.
    const bool unit = inner.is_null() || (!inner.get_object().get(inner_object) && inner_object.size() == 0);
    // The member's value is judged before its key, so an unknown name with a value such as 1
    // reports the wrong type, not the unknown name.
    if (!unit) return std::unexpected(json::invalid_type(inner, "unit"));
    return plan_node_type_from_bytes(key);
}

std::optional<ExplanationField> explanation_field_key(std::string_view key) { return find_key(kExplanationKeys, key); }
std::optional<SettingsField> settings_key(std::string_view key) { return find_key(kSettingsKeys, key); }
std::optional<TriggerField> trigger_key(std::string_view key) { return find_key(kTriggerKeys, key); }
std::optional<PlanBuffersField> plan_buffers_key(std::string_view key) { return find_key(kBufferKeys, key); }

// The name doesn't depend on the spelling that was read: the key "Execution Time" gives
// ExecutionTime, whose name is "execution_time". As with the node types, the enumerator is the
// index and is not range checked.
std::string_view explanation_field_name(ExplanationField f) { return kExplanationNames[std::size_t(f)]; }
std::string_view settings_field_name(SettingsField f) { return kSettingsNames[std::size_t(f)]; }
std::string_view trigger_field_name(TriggerField f) { return kTriggerNames[std::size_t(f)]; }
std::string_view plan_buffers_field_name(PlanBuffersField f) { return kBufferNames[std::size_t(f)]; }

}  // namespace velk::tree::instance::database::plans
