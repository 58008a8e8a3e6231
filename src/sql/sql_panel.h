#pragma once
// The SQL console of an instance or database node and its stateful
// sessions: what the operator has typed and chosen, and the result entries
// of everything sent. Owned by its node, lives as long as it; GUI thread only.
#include "agent/agent.h"
#include "net/socket_address.h"
#include "agent/view_reply.h"
#include "info_rows/language.h"
#include "sql/response/response.h"
#include "tree/instance/maps.h"
#include "ui/code_view.h"
#include "ui/file_dialog.h"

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
    std::uint64_t id = 0;  // keys the section's open state while earlier sessions go
    ui::CodeView editor{text::CodeLanguage::Sql};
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
    // The instance's maps, borrowed: the choosers list what they hold now.
    // A database's console never gets `databases`.
    tree::instance::DatabaseMapLink databases;
    tree::instance::RoleMapsLink users;
    // The dialog of the export sections; none: the program's own.
    ui::FileDialog* file_dialog = nullptr;
    ui::CodeView editor{text::CodeLanguage::Sql};
    std::uint64_t next_session_id = 1;

    // The whole console, every frame while the node's "sql" tab is open.
    void show(const info_rows::Language& lang);
};

// Current names of the instance's databases and of its users (not the other
// roles), by ascending oid; empty when the reference leads nowhere.
std::vector<std::string> database_names(const SqlPanel& panel);
std::vector<std::string> user_names(const SqlPanel& panel);

inline constexpr std::string_view kNamesPreset = "db-objects-names";

// "create_session": a session from the console's fields, its names request
// sent, appended; the name field goes back to "NEW SESSION".
void create_session(SqlPanel& panel);

// Reads a "db-objects-names" body into the completion words: each name,
// then each of its dot-separated parts. Logs its own failures.
std::optional<json::Error> read_object_names(std::string_view body, text::Completer& completer);

// The state as the session's header shows it: None, New, Existing(n), Close(n).
std::string session_state_text(const response::Stateful& state);

// Takes the session's names reply once it is there; a failure stays in the
// request so the "err" icon keeps showing.
agent::ViewReply poll_names_request(SqlSession& session);

// The body of one session's section: names mark, results, and while the
// session is New or Existing its editor and buttons.
void sql_editor_panel(const info_rows::Language& lang, SqlSession& session, ui::FileDialog* dialog);

}  // namespace velk::sql
