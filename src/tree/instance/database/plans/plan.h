#pragma once
// One node of a query plan as the server prints it for EXPLAIN (FORMAT JSON),
// with its children. Every member is accepted under its server key and its
// snake-case name; nothing of the document text stays with the node. The
// colour and heat cells are shared with the graph copies of the node.
// GUI thread only.
#include "json/value.h"
#include "tree/instance/database/plans/node_type.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk::json {
class Document;
}

namespace velk::tree::instance::database::plans {

struct Heat;

// How a member's value is read and shown.
enum class PlanFieldKind : std::uint8_t {
    NodeType,  // required; a string or a one-key object
    Text,      // a JSON string
    Bool,      // true or false
    F64,       // any JSON number, as a double: costs reach 1e10 and beyond
    U64,       // a whole JSON number from 0 to 2^64 - 1
    List,      // an array of strings
    Json,      // any value, kept as its compact JSON text (a string as its content)
    Filter,    // a string, or a boolean kept as "true" or "false"
};

// The members in declared order: name, server key, kind.
#define VELK_PLAN_FIELDS(X) \
    X(node_type, "Node Type", NodeType) \
    X(operation, "Operation", Text) \
    X(parent_relationship, "Parent Relationship", Text) \
    X(parallel_aware, "Parallel Aware", Bool) \
    X(async_capable, "Async Capable", Bool) \
    X(scan_direction, "Scan Direction", Text) \
    X(index_name, "Index Name", Text) \
    X(relation_name, "Relation Name", Text) \
    X(schema, "Schema", Text) \
    X(alias, "Alias", Text) \
    X(startup_cost, "Startup Cost", F64) \
    X(total_cost, "Total Cost", F64) \
    X(plan_rows, "Plan Rows", U64) \
    X(plan_width, "Plan Width", U64) \
    X(actual_startup_time, "Actual Startup Time", F64) \
    X(actual_total_time, "Actual Total Time", F64) \
    X(actual_rows, "Actual Rows", U64) \
    X(actual_loops, "Actual Loops", U64) \
    X(output, "Output", List) \
    X(index_cond, "Index Cond", Text) \
    X(shared_dirtied_blocks, "Shared Dirtied Blocks", U64) \
    X(shared_hit_blocks, "Shared Hit Blocks", U64) \
    X(shared_read_blocks, "Shared Read Blocks", U64) \
    X(shared_written_blocks, "Shared Written Blocks", U64) \
    X(local_hit_blocks, "Local Hit Blocks", U64) \
    X(local_read_blocks, "Local Read Blocks", U64) \
    X(local_dirtied_blocks, "Local Dirtied Blocks", U64) \
    X(local_written_blocks, "Local Written Blocks", U64) \
    X(temp_io_read_time, "Temp I/O Read Time", F64) \
    X(temp_io_write_time, "Temp I/O Write Time", F64) \
    X(temp_read_blocks, "Temp Read Blocks", U64) \
    X(temp_written_blocks, "Temp Written Blocks", U64) \
    X(wal_records, "WAL Records", U64) \
    X(wal_fpi, "WAL FPI", U64) \
    X(wal_bytes, "WAL Bytes", U64) \
    X(cte_name, "CTE Name", Text) \
    X(cache_evictions, "Cache Evictions", U64) \
    X(cache_hits, "Cache Hits", U64) \
    X(cache_key, "Cache Key", Text) \
    X(cache_misses, "Cache Misses", U64) \
    X(cache_mode, "Cache Mode", Text) \
    X(cache_overflows, "Cache Overflows", U64) \
    X(command, "Command", Text) \
    X(custom_plan_provider, "Custom Plan Provider", Text) \
    X(disk_usage, "Disk Usage", U64) \
    X(exact_heap_blocks, "Exact Heap Blocks", U64) \
    X(filter, "Filter", Text) \
    X(fullsort_groups, "Full-sort Groups", Json) \
    X(function_call, "Function Call", Text) \
    X(function_name, "Function Name", Text) \
    X(group_keys, "Group Key", Json) \
    X(grouping_sets, "Grouping Sets", Json) \
    X(hash_batches, "Hash Batches", U64) \
    X(hash_buckets, "Hash Buckets", U64) \
    X(hash_cond, "Hash Cond", Text) \
    X(hash_keys, "Hash Keys", U64) \
    X(hashagg_batches, "HashAgg Batches", U64) \
    X(heap_fetches, "Heap Fetches", U64) \
    X(io_read_time, "I/O Read Time", F64) \
    X(io_write_time, "I/O Write Time", F64) \
    X(inner_unique, "Inner Unique", Bool) \
    X(join_filter, "Join Filter", Text) \
    X(join_type, "Join Type", Text) \
    X(lossy_heap_blocks, "Lossy Heap Blocks", U64) \
    X(merge_cond, "Merge Cond", Text) \
    X(onetime_filter, "One-Time Filter", Filter) \
    X(original_hash_batches, "Original Hash Batches", U64) \
    X(original_hash_buckets, "Original Hash Buckets", U64) \
    X(partial_mode, "Partial Mode", Text) \
    X(peak_memory_usage, "Peak Memory Usage", U64) \
    X(planned_partitions, "Planned Partitions", U64) \
    X(presorted_key, "Presorted Key", List) \
    X(recheck_cond, "Recheck Cond", Text) \
    X(remote_sql, "Remote SQL", Text) \
    X(rows_removed_by_filter, "Rows Removed by Filter", U64) \
    X(rows_removed_by_index_recheck, "Rows Removed by Index Recheck", U64) \
    X(rows_removed_by_join_filter, "Rows Removed by Join Filter", U64) \
    X(single_copy, "Single Copy", Bool) \
    X(sort_key, "Sort Key", List) \
    X(sort_method, "Sort Method", Text) \
    X(sort_space_type, "Sort Space Type", Text) \
    X(sort_space_used, "Sort Space Used", U64) \
    X(strategy, "Strategy", Text) \
    X(subplan_name, "Subplan Name", Text) \
    X(subplans_removed, "Subplans Removed", U64) \
    X(tid_cond, "TID Cond", Text) \
    X(trigger_information, "Trigger information", List) \
    X(tuples_deleted, "Tuples Deleted", U64) \
    X(tuples_inserted, "Tuples Inserted", U64) \
    X(tuples_skipped, "Tuples Skipped", U64) \
    X(tuples_updated, "Tuples Updated", U64) \
    X(workers_launched, "Workers Launched", U64) \
    X(workers_planned, "Workers Planned", U64)

// Straight RGBA, all zero until the heat colouring writes it.
struct PlanColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend constexpr bool operator==(PlanColour, PlanColour) = default;
};

template <PlanFieldKind K>
struct PlanFieldType;
template <>
struct PlanFieldType<PlanFieldKind::NodeType> {
    using type = PlanNodeType;
};
template <>
struct PlanFieldType<PlanFieldKind::Text> {
    using type = std::optional<std::string>;
};
template <>
struct PlanFieldType<PlanFieldKind::Json> {
    using type = std::optional<std::string>;
};
template <>
struct PlanFieldType<PlanFieldKind::Filter> {
    using type = std::optional<std::string>;
};
template <>
struct PlanFieldType<PlanFieldKind::Bool> {
    using type = std::optional<bool>;
};
template <>
struct PlanFieldType<PlanFieldKind::F64> {
    using type = std::optional<double>;
};
template <>
struct PlanFieldType<PlanFieldKind::U64> {
    using type = std::optional<std::uint64_t>;
};
template <>
struct PlanFieldType<PlanFieldKind::List> {
    using type = std::vector<std::string>;
};

// A node's own members, apart so that a copy without the children is made
// member by member in one pass.
struct PlanFields {
#define VELK_PLAN_MEMBER(name, key, kind) PlanFieldType<PlanFieldKind::kind>::type name{};
    VELK_PLAN_FIELDS(VELK_PLAN_MEMBER)
#undef VELK_PLAN_MEMBER
};

struct Plan : PlanFields {
    std::vector<Plan> plans;
    std::shared_ptr<PlanColour> colour;
    std::shared_ptr<Heat> heat_ranges;

    // A node of type `Unknown` with new cells and nothing else.
    Plan();
    Plan(const Plan&) = default;
    Plan(Plan&&) noexcept = default;
    Plan& operator=(const Plan&) = default;
    Plan& operator=(Plan&&) noexcept = default;
    // Without cells, for copies that take the cells of their original.
    struct NoCells {};
    explicit Plan(NoCells) {}
    Plan(const PlanFields& fields, NoCells) : PlanFields(fields) {}
    // Children are released without recursing once per level.
    ~Plan();

    // A copy of this node's own members without its children, sharing the
    // colour and heat cells.
    Plan copy_without_children() const;

    // Reads a node and all its descendants from a parsed value; one error
    // text and no record on any fault.
    static json::Result<Plan> from_value(json::Value value);
    // The same from JSON text, with the nesting limit of plan documents.
    static json::Result<Plan> deserialize(std::string_view text);
};

inline constexpr std::size_t kPlanFieldCount = 93;

struct PlanFieldInfo {
    std::string_view name;        // snake case
    std::string_view server_key;  // as the server writes it
    PlanFieldKind kind;
};

// The member table in declared order.
std::span<const PlanFieldInfo, kPlanFieldCount> plan_fields();

// The member whose server key or snake name is exactly `key`, or nothing.
std::optional<std::size_t> plan_field_key(std::string_view key);

// Plan documents refuse the 128th level of nested arrays and objects: a
// byte scan of the text (outside strings), before it is parsed.
inline constexpr std::size_t kPlanNestingLimit = 127;
std::optional<json::Error> check_plan_nesting(std::string_view text);
// The same answer for a text that parsed, from its parsed form: quicker than
// the scan, which is needed only to word the fault of a text that did not.
std::optional<json::Error> check_plan_nesting(const json::Document& parsed);

}  // namespace velk::tree::instance::database::plans
