#pragma once
// The least state of a database's sessions view: the agent and connection
// block its "active-sessions" request goes out with, its reply slot and the
// cell through which a session's query is handed to the plans form. The
// view's own lists, lock graph and drawing join it later. GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "net/socket_address.h"
#include "tree/instance/database/sessions/process.h"

#include <optional>

namespace velk::tree::instance::database::sessions {

struct SessionsState {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    net::AddressCell addr = net::make_address();
    agent::ConnStr conn_str;
    ExplainCell explain = std::make_shared<std::optional<std::string>>();
    std::optional<agent::PendingRequest> request;
    bool show_lock_graph = false;
};

// "active-sessions", no parameters, into `state.request`. Stub: not sent yet.
void request_active_sessions(SessionsState& state);
// The sessions tab's drawing. Stub: draws nothing yet.
void show_sessions_tab(SessionsState& state);

}  // namespace velk::tree::instance::database::sessions
