#pragma once
// The plans tab of a database node: its request form, the history of plans
// explained or loaded in this run, the current plan documents and the plan
// graph. Nothing is saved between runs. GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "agent/presets/preset_request.h"
#include "graph_view/graph_view.h"
#include "tree/instance/database/plans/explain.h"
#include "tree/instance/database/plans/heat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree::instance::database::plans {

// The explain request form; every history entry keeps a copy.
struct ExplainForm {
    std::string dbname;
    std::string sql_query;
    std::uint16_t port = 0;
    bool costs = false;
    bool verbose = false;
    bool summary = false;
    bool explain_settings = false;
    bool analyze = false;
    bool buffers = false;
    bool wal = false;
    bool timing = false;
    friend bool operator==(const ExplainForm&, const ExplainForm&) = default;
};

// The form as the agent client's explain request takes it.
agent::presets::ExplainOptions explain_options(const ExplainForm& form);

struct PlanHistoryEntry {
    ExplainForm form;
    // The EXPLAIN result as JSON text (an array of documents), unchanged.
    std::string output;
    // Shared with every node of the graph built for this entry.
    std::shared_ptr<Heat> heat = std::make_shared<Heat>();
};

struct PlansState {
    std::optional<std::size_t> selected_entry;
    std::vector<PlanHistoryEntry> history;
    // Its node payloads are `PlanPayload` (graph.h).
    graph_view::GraphView plan_graph;
    agent::ConnStr connection;
    ExplainForm form;
    std::vector<Explain> documents;
    std::optional<agent::PendingRequest> explain_pending;
    agent::AgentHandle agent;
    std::uint8_t view_mode = 0;  // 0 list, 1 graph
    bool show_summary = false;
    bool show_heat = false;
    bool ranges = false;
};

// Appends the entry and selects it.
void history_push(PlansState& state, PlanHistoryEntry entry);

}  // namespace velk::tree::instance::database::plans
