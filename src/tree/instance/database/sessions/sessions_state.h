#pragma once
// The sessions view of a database: the agent and connection block its
// requests go out with, the list of the last "active-sessions" reply, the
// lock graph over it, the two request slots and the cell through which a
// session's query is handed to the plans form. GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "graph_view/graph_view.h"
#include "net/socket_address.h"
#include "tree/instance/database/sessions/processes.h"
#include "tree/instance/database/sessions/process.h"
#include "ui/panels.h"
#include "ui/request_mark.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::info_rows {
struct Language;
}
namespace velk::ui {
class FileDialog;
}

namespace velk::tree::instance::database::sessions {

inline constexpr std::string_view kSessionsTarget = "velk::tree::instance::database::sessions";
inline constexpr std::string_view kActiveSessions = "active-sessions";
inline constexpr std::string_view kCancelBackend = "pg-cancel-backend";
inline constexpr std::string_view kTerminateBackend = "pg-terminate-backend";

struct SessionsState {
    // None until the database binds its instance's: a list of thousands of
    // databases holds one of these each, and an Agent of its own is costly.
    agent::AgentHandle agent;
    net::AddressCell addr = net::make_address();
    agent::ConnStr conn_str;
    ProcessListCell process_list = std::make_shared<ProcessList>();
    graph_view::GraphView lock_graph;
    bool lock_graph_ready = false;
    std::optional<agent::PendingRequest> list_request;
    std::optional<agent::PendingRequest> action_request;
    // Why the last status-200 list reply did not read; shown until the next
    // list request. The sessions of the previous list stay.
    std::optional<std::string> list_error;
    // A cancel or terminate answered 200 that the server refused; shown until
    // the next action.
    std::optional<std::string> action_error;
    std::string action_name;
    ExplainCell pending_explain_sql = std::make_shared<std::optional<std::string>>();
    // The query viewers of the current list, shared with the lock graph's
    // node windows.
    std::shared_ptr<QueryViews> query_views = std::make_shared<QueryViews>();

    ui::PanelSize detail_panel{200.0f, 96.0f};
    // The processes list's height as a share of the tab, so that the lock
    // graph below keeps its part when the window shrinks or grows.
    ui::PanelShare processes_panel{0.4f, 20.0f};
};

// "active-sessions" with the connection block and no parameters, to the
// block's host; hides the lock graph until the reply has been read.
void request_active_sessions(SessionsState& state);
// "pg-cancel-backend" or "pg-terminate-backend" with {"pid"} into
// `action_request`, replacing an action still pending.
void run_preset_with_pid(SessionsState& state, std::string_view preset, std::uint64_t pid);

// What the status row shows for one request.
struct SessionsMark {
    ui::RequestMark mark = ui::RequestMark::None;
    std::string name;
    std::string detail;
    std::optional<std::string> body;
};

// Takes the replies of both requests (the action's is left alone while the
// list request shows a kept failure) and returns the marks to draw, list
// first. A good list reply replaces the process list and the lock graph.
std::vector<SessionsMark> poll_sessions(SessionsState& state);

// Installs a list read from a reply: a new process list (no filter, no
// selection) and its lock graph.
void load_sessions(SessionsState& state, LockList list);

// The status row: `poll_sessions` and its marks.
void sessions_panel(SessionsState& state);

// The whole tab: the detail of the chosen session, the status row, the
// processes table and the lock graph.
void show_sessions_tab(SessionsState& state, const info_rows::Language& lang, ui::FileDialog& dialog);

// The lock graph's selection and the table's follow each other.
void graph_selection_from_table(SessionsState& state);
void table_selection_from_graph(SessionsState& state);
// The combo's choice: focus and select the node of `id` (0: every tree
// under "Locks"); none when the graph has no such node.
void focus_lock_tree(graph_view::GraphView& graph, std::uint64_t id);
// The combo's entries: 0, then the blockers under "Locks" in ascending id.
std::vector<std::uint64_t> lock_tree_choices(const graph_view::GraphView& graph);

// The panels of the tab.
void session_detail_view(SessionsState& state, const Process& process, const info_rows::Language& lang);
void session_info_rows(const Process& process, const info_rows::Language& lang);
void process_actions(SessionsState& state, const Process& process, const info_rows::Language& lang);
void lock_graph_view(SessionsState& state, const info_rows::Language& lang, ui::FileDialog& dialog);

}  // namespace velk::tree::instance::database::sessions
