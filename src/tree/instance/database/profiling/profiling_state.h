#pragma once
// A database's profiling tab: the "sql-profile-queries" request and its
// kept error, the shared state that the queries table and the profile share
// (filter, selection, the queries by id), and the tab's view choices.
// GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "info_rows/filter_table.h"
#include "info_rows/language.h"
#include "tree/instance/database/profiling/queries.h"
#include "ui/code_view.h"
#include "ui/panels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree::instance::database::profiling {

struct ProfilingState {
    // The table's filter texts; its numbers and counters play no part.
    Query filter;
    // The block of the dump requests; its host is the agent's.
    agent::ConnStr conn_str;
    std::weak_ptr<Query> selected;
    // None until the tab is bound, like the tab's own.
    agent::AgentHandle agent;
    QueryMap queries;
    // `queries` in map order, made whenever the map is replaced, so the
    // filter's kept rows can be indexes.
    std::vector<QueryRef> rows;
    info_rows::FilterTableCache filtered;
};

// Replaces the list (and its rows in map order); `selected` is left alone.
void set_queries(ProfilingState& state, QueryMap queries);

enum class ProfileView : std::uint8_t { Graph, List };

struct ProfilingTab {
    agent::ConnStr conn_str;
    std::optional<agent::PendingRequest> list_request;
    // Why the last status-200 list reply did not read; shown until the next request.
    std::optional<std::string> list_error;
    // None until the database binds its instance's: a list of thousands of
    // databases holds one of these each, and an Agent of its own is costly.
    agent::AgentHandle agent;
    std::shared_ptr<ProfilingState> state = std::make_shared<ProfilingState>();
    ProfileView view = ProfileView::Graph;
    bool show_sql = true;

    // What the tab's widgets remember between frames.
    ui::PanelShare top_panel{0.5f, 20.0f};
    ui::PanelSize sql_panel{200.0f, 96.0f};
    ui::PanelSize details_panel{200.0f, 96.0f};
    ui::CodeView sql_view{text::CodeLanguage::Sql};
    // The query whose text `sql_view` holds.
    std::weak_ptr<Query> sql_view_for;
};

// The database's agent and block, also for the dump requests; called again
// after a rename.
void bind_profiling(ProfilingTab& tab, const agent::AgentHandle& agent, const agent::ConnStr& conn_str);

// Empties the list and the selection, then sends "sql-profile-queries" with
// the tab's block and no parameters; an earlier reply still out is ignored.
void request_profiled_queries(ProfilingTab& tab);

// What the status item of the list request shows this frame.
struct ListStatus {
    enum class Mark : std::uint8_t { None, Pending, Failed, HttpFailed };
    Mark mark = Mark::None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;
};
// Takes a reply that has come in: a good one replaces the list; a failure is
// logged once and kept until the next request. Draws nothing.
ListStatus take_profiled_queries(ProfilingTab& tab);
// The same, then draws the spinner or the "err" icon.
void poll_profiled_queries(ProfilingTab& tab);

// Sends the query's "sql-profile-dump-qep" into its `dump_request`,
// dropping one still out, and forgets its last dump error.
void request_profile_dump(ProfilingState& state, Query& query);

// Takes the query's dump reply: a good one rebuilds its graph; a failure is
// logged once and kept until the query's next dump request. `blocks` is set
// while a transport or HTTP failure is kept: the profile is then not drawn.
struct DumpStatus {
    ListStatus status;
    bool blocks = false;
};
DumpStatus take_profile_dump(const agent::AgentHandle& agent, Query& query);

// The whole tab: status row, the queries table in a resizable top panel,
// and the selected query's text, profile and node details.
void profiling_panel(ProfilingTab& tab, const info_rows::Language& lang);

}  // namespace velk::tree::instance::database::profiling
