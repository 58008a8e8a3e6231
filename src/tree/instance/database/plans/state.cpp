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

void history_push(PlansState& state, PlanHistoryEntry entry) {
    state.history.push_back(std::move(entry));
    state.selected_entry = state.history.size() - 1;
}

}  // namespace velk::tree::instance::database::plans
