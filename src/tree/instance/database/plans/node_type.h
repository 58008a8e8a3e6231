#pragma once
// The operator of a plan node, as the server names it in "Node Type", and the
// key readers of the EXPLAIN document's small records. Every text is matched
// exactly: the server's spelling, the compact variant name, and the few older
// spellings the console has always accepted.
#include "json/value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velk::tree::instance::database::plans {

enum class PlanNodeType : std::uint8_t {
    Unknown,
    Aggregate,
    Append,
    BitmapHeapScan,
    BitmapIndexScan,
    Bitmapand,
    Bitmapor,
    CteScan,
    CustomScan,
    ForeignScan,
    FunctionScan,
    Gather,
    GatherMerge,
    Group,
    Groupaggregate,
    Hash,
    HashJoin,
    Hashaggregate,
    Hashsetop,
    IncrementalSort,
    IndexScan,
    IndexonlyScan,
    Limit,
    Lockrows,
    Materialize,
    Memoize,
    MergeJoin,
    Mergeappend,
    Mixedaggregate,
    Modifytable,
    NamedTuplestoreScan,
    NestedLoop,
    Projectset,
    RecursiveUnion,
    Result,
    SampleScan,
    SequentialScan,
    Setop,
    Sort,
    SubqueryScan,
    TablefuncScan,
    TidRangeScan,
    TidScan,
    Unique,
    ValuesScan,
    Windowagg,
    WorktableScan
};

inline constexpr std::size_t kPlanNodeTypeCount = 47;

// The variant's name ("SequentialScan"): the key of its label.
std::string_view plan_node_type_name(PlanNodeType ty);
// The design code point of its glyph (drawn through the glyph map).
char32_t plan_node_type_code_point(PlanNodeType ty);
// Every accepted text in table order (variant by variant, each variant's
// texts in byte order), as the error of an unknown text lists them.
std::span<const std::string_view> plan_node_type_texts();

// The variant the text names, or the reader's unknown-variant error.
json::Result<PlanNodeType> plan_node_type_from_text(std::string_view text);
// The same for raw bytes; an invalid sequence shows as U+FFFD in the error.
json::Result<PlanNodeType> plan_node_type_from_bytes(std::string_view bytes);
// A "Node Type" value: a string, or an object whose single key names the
// variant and whose value is null or an empty object.
json::Result<PlanNodeType> plan_node_type_from_value(json::Value value);

// Members of the EXPLAIN document other than its plan, in member order.
enum class ExplanationField : std::uint8_t { Settings, QueryIdentifier, ExecutionTime, PlanningTime, Planning, Triggers };
enum class SettingsField : std::uint8_t { TempBuffers, WorkMem };
enum class TriggerField : std::uint8_t { TriggerName, Relation, Time, Calls };
enum class PlanBuffersField : std::uint8_t {
    SharedHitBlocks,
    SharedReadBlocks,
    SharedDirtiedBlocks,
    SharedWrittenBlocks,
    LocalHitBlocks,
    LocalReadBlocks,
    LocalDirtiedBlocks,
    LocalWrittenBlocks,
    TempReadBlocks,
    TempWrittenBlocks,
};

// Each gives the member a key names, or nothing: the member is skipped.
// Keys are byte strings already, so one form serves text and bytes alike.
std::optional<ExplanationField> explanation_field_key(std::string_view key);
std::optional<SettingsField> settings_key(std::string_view key);
std::optional<TriggerField> trigger_key(std::string_view key);
std::optional<PlanBuffersField> plan_buffers_key(std::string_view key);

// The snake-case names, for duplicate-field errors.
std::string_view explanation_field_name(ExplanationField field);
std::string_view settings_field_name(SettingsField field);
std::string_view trigger_field_name(TriggerField field);
std::string_view plan_buffers_field_name(PlanBuffersField field);

}  // namespace velk::tree::instance::database::plans
