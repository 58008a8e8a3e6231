#pragma once
// One EXPLAIN (FORMAT JSON) document: the plan tree and the document's other
// members (settings, query identifier, times, planning buffers, triggers),
// and the reader of the agent's text, an array of such documents.
#include "json/value.h"
#include "tree/instance/database/plans/plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::plans {

// The server lists the settings that differ from their defaults; two are kept.
struct ExplainSettings {
    std::string temp_buffers;
    std::string work_mem;
};

// The buffer use of planning. The server's counters are 64-bit.
struct PlanBuffers {
    std::optional<std::int64_t> shared_hit_blocks;
    std::optional<std::int64_t> shared_read_blocks;
    std::optional<std::int64_t> shared_dirtied_blocks;
    std::optional<std::int64_t> shared_written_blocks;
    std::optional<std::int64_t> local_hit_blocks;
    std::optional<std::int64_t> local_read_blocks;
    std::optional<std::int64_t> local_dirtied_blocks;
    std::optional<std::int64_t> local_written_blocks;
    std::optional<std::int64_t> temp_read_blocks;
    std::optional<std::int64_t> temp_written_blocks;
};

struct ExplainTrigger {
    std::string trigger_name;
    std::optional<std::string> relation;
    std::optional<double> time;
    std::optional<std::int64_t> calls;
};

// The document's members other than its plan.
struct ExplainFields {
    ExplainSettings settings;
    std::optional<std::int64_t> query_identifier;
    std::optional<double> execution_time;
    std::optional<double> planning_time;
    std::optional<PlanBuffers> planning;
    std::vector<ExplainTrigger> triggers;
};

struct Explain : ExplainFields {
    Plan plan;

    // Reads the members of one document other than its plan, in document
    // order; unknown keys are skipped, a field given twice is refused.
    static json::Result<ExplainFields> deserialize(json::Value document);
    // One whole document from a parsed value: "Plan" or "plan" required once.
    static json::Result<Explain> from_value(json::Value document);
};

// The agent's EXPLAIN text: a JSON array of documents, in order. Only white
// space may follow the array; nesting deeper than 127 arrays and objects is
// refused with "recursion limit exceeded".
json::Result<std::vector<Explain>> read_explain_documents(std::string_view text);
// The same for an array already parsed.
json::Result<std::vector<Explain>> read_explain_documents(json::Value array);

}  // namespace velk::tree::instance::database::plans
