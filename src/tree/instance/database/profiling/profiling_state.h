#pragma once
// The least state of a database's profiling view: the agent and connection
// block of its "sql-profile-queries" request and its reply slot. The view's
// query list, graph and drawing join it later. GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "net/socket_address.h"

#include <optional>

namespace velk::tree::instance::database::profiling {

struct ProfilingState {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    net::AddressCell addr = net::make_address();
    agent::ConnStr conn_str;
    std::optional<agent::PendingRequest> request;
};

// "sql-profile-queries", no parameters. Stub: not sent yet.
void request_profiled_queries(ProfilingState& state);
// The profiling tab's drawing. Stub: draws nothing yet.
void profiling_panel(ProfilingState& state);

}  // namespace velk::tree::instance::database::profiling
