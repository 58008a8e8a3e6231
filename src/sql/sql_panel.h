#pragma once
// The SQL console of an instance or database node and its stateful
// sessions: what the operator has typed and chosen, and the result entries
// of everything sent. Owned by its node, lives as long as it; GUI thread only.
#include "agent/agent.h"
#include "net/socket_address.h"
#include "sql/response/response.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk::sql {

using response::CompleterCell;
using response::SqlResponse;
using response::StatefulCell;

inline constexpr std::string_view kNewSessionName = "NEW SESSION";

// One named session: its requests run in one server session that the agent
// keeps open between them; the console only carries its number.
struct SqlSession {
    std::string name;
    std::string database;  // fixed for the session's life
    std::string user;
    std::string query;  // the session's editor
    std::string export_dir;
    std::vector<SqlResponse> responses;
    std::optional<agent::PendingRequest> names_request;  // "db-objects-names", sent at creation
    agent::AgentHandle agent;
    net::AddressCell addr;
    StatefulCell stateful = agent::make_cell<response::Stateful>(response::Stateful::fresh());
    CompleterCell completer = agent::make_cell<text::Completer>(text::Completer::sql());
    std::uint64_t rows_limit = 10;  // of every query of the session
    bool is_command = false;
};

struct SqlPanel {
    // The instance makes its console with empty names; a database's console
    // gets the database's name and the instance's first user.
    SqlPanel(agent::AgentHandle agent, net::AddressCell addr, std::string database = {}, std::string user = {});

    std::string database;  // of the next single query and of a new session
    std::string user;
    std::string query;     // the single-query editor
    std::string export_dir;
    std::string new_session_name{kNewSessionName};
    std::vector<SqlSession> sessions;
    std::vector<SqlResponse> responses;  // single-query results in sending order
    agent::AgentHandle agent;
    net::AddressCell addr;  // host and port of every request
    CompleterCell completer = agent::make_cell<text::Completer>(text::Completer::sql());
    std::uint64_t rows_limit = 10;
    bool is_command = false;  // send the next single query as a command
    bool single_mode = true;
};

}  // namespace velk::sql
