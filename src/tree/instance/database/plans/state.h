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
#include "text/highlight.h"
#include "ui/code_view.h"
#include "ui/panels.h"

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
    // Why the last save of this entry failed; cleared by the next save.
    std::string save_error;
    // The highlighted row caption, made once from the form's SQL.
    text::HighlightCache label;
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
    // Failures of the last load or choice of a history entry, shown beside
    // the load button until the next one.
    std::vector<std::string> history_errors;

    // The form as it was at the click of the outstanding request: the history
    // entry of its reply records this, so the entry's SQL and switches always
    // match its plan even when the form was edited meanwhile.
    std::optional<ExplainForm> sent_form;
    // What the tab's widgets remember between frames.
    ui::CodeView editor{text::CodeLanguage::Sql};
    ui::PanelShare top_panel{0.5f, 20.0f};
    ui::PanelSize form_panel{200.0f, 96.0f};
    ui::PanelSize summary_panel{200.0f, 96.0f};
    ui::PanelSize heat_panel{200.0f, 96.0f};
    ui::PanelSize detail_panel{200.0f, 96.0f};
};

// The tab of a database node that was just listed: the form runs in that
// database on the node's port with every switch off; only the connection's
// host is used, as the host of the request.
PlansState new_plans_state(const net::AddressCell& address, std::string dbname, agent::AgentHandle agent);

// A kept node renamed by a later database list: the form and the connection
// follow the new name; history, documents and graph stay.
void follow_database_rename(PlansState& state, const std::string& dbname);

// Appends the entry and selects it.
void history_push(PlansState& state, PlanHistoryEntry entry);

}  // namespace velk::tree::instance::database::plans
