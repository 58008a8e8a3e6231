/*
 * Fills the plans tab's state when the tab is made, when its database is renamed and when a plan
 * joins the history, and turns the form into request options.
 */
#include "tree/instance/database/plans/state.h"

#include <utility>

namespace velk::tree::instance::database::plans {

agent::presets::ExplainOptions explain_options(const ExplainForm& form) {
    agent::presets::ExplainOptions out;
    out.port = form.port;
    out.dbname = form.dbname;
    out.sql = form.sql_query;
    out.costs = form.costs;
    out.verbose = form.verbose;
    out.summary = form.summary;
    out.settings = form.explain_settings;
    out.analyze = form.analyze;
    out.buffers = form.buffers;
    out.wal = form.wal;
    out.timing = form.timing;
    return out;
}

// The name is moved into the form only after the connection has read it, and the agent only after
// its repaint context was copied. The callback owns that copy, so it needs neither the state nor
// the agent.
PlansState new_plans_state(const net::AddressCell& address, std::string dbname, agent::AgentHandle agent) {
    PlansState state;
    state.connection = agent::ConnStr::from_address(address, dbname);
    state.form.dbname = std::move(dbname);
    state.form.port = state.connection.port;
    if (agent && agent->repaint_ctx) {
        auto repaint = *agent->repaint_ctx;
        state.plan_graph.request_repaint = [repaint] { repaint.request_repaint(); };
    }
    state.agent = std::move(agent);
    return state;
}

void follow_database_rename(PlansState& state, const std::string& dbname) {
    state.form.dbname = dbname;
    state.connection.dbname = dbname;
}

// The selection is an index: pushed onto two entries, the new one is selected as 2.
void history_push(PlansState& state, PlanHistoryEntry entry) {
    state.history.push_back(std::move(entry));
    state.selected_entry = state.history.size() - 1;
}

}  // namespace velk::tree::instance::database::plans
