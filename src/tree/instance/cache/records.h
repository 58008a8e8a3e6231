#pragma once
// The plan cache as the agent reports it: the cache totals of
// "sql-cache-info", the cached plans of "sql-plans-info", the ordered plan
// map the table shows and the cells of one row. No drawing here.
#include "agent/agent.h"
#include "info_rows/filter_table.h"
#include "json/value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::cache {

inline constexpr std::string_view kCacheTarget = "velk::tree::instance::cache";

// One cached plan. `query_id_text` is never read: the plan map fills it.
struct PlanInfo {
    std::int64_t query_id = 0;
    std::string query;
    std::uint64_t size = 0;
    std::uint64_t plan_time = 0;
    float cost = 0.0f;
    std::uint64_t reads = 0;
    std::uint64_t executes = 0;
    std::uint64_t total_exec_time = 0;
    std::uint64_t min_exec_time = 0;
    std::uint64_t max_exec_time = 0;
    std::uint64_t mean_exec_time = 0;
    std::string dbname;
    std::uint64_t db_oid = 0;
    std::string query_id_text;
};

using PlansList = std::vector<PlanInfo>;

// The totals of the cache, in the order they are shown.
struct CacheInfo {
    std::uint64_t total_cache_size = 0;
    std::uint64_t free_cache_size = 0;
    std::uint64_t count = 0;
    std::uint64_t total_plan_size = 0;
    std::uint64_t min_plan_size = 0;
    std::uint64_t max_plan_size = 0;
    std::uint64_t mean_plan_size = 0;
    bool operator==(const CacheInfo&) const = default;
};

// A JSON array of plans, each an object (aliases "queryid" and "datname")
// or a 13-element array; the first bad element fails the whole list.
json::Result<PlansList> read_plans_list(json::Value value);
// A JSON array of totals, each an object of the seven keys or a
// 7-element array.
json::Result<std::vector<CacheInfo>> read_cache_info_list(json::Value value);

// The "sql-cache-info" body: a non-zero code ends the session. The first
// element of the list, or nothing for an empty one.
json::Result<std::optional<CacheInfo>> decode_cache_info(agent::Agent& agent, std::string_view body);
// The "sql-plans-info" body: a non-zero code fails with its output alone and
// leaves the session as it is; the list is the "output" member of the object.
json::Result<PlansList> decode_plans_info(std::string_view body);

// By ascending signed query id; of plans with one id the later one is kept.
using PlanMap = std::map<std::int64_t, std::shared_ptr<PlanInfo>>;
// Fills every kept plan's `query_id_text`.
PlanMap build_plan_map(PlansList plans);

// Lines as a line reader counts them: a final line feed opens no new line.
std::size_t line_count(std::string_view text);

// The eleven cells of a table row, each with its column's caption key.
std::array<info_rows::Cell, 11> plan_info_cells(const PlanInfo& plan);

// Case-sensitive substrings of the query id text and of the query.
bool plan_row_matches(const PlanInfo& plan, const PlanInfo& filter);
bool plan_filter_set(const PlanInfo& filter);

}  // namespace velk::tree::instance::cache
