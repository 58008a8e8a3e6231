/*
 * Turns SQL text into a request to the agent and keeps an entry for it in the owner's `responses`.
 * Session queries share the session's state cell, read at the moment of sending, while each cursor
 * gets a fresh cell of its own. Either way the entry is built first, sent with its own `reply`,
 * and only then moved into the list.
 */
#include "sql/requests.h"

#include <utility>

namespace velk::sql {

namespace {

using response::Stateful;

// Filled by position: swapping `database` with `user`, or the two flags, would still compile. The
// reference members borrow from the caller, so it must not outlive the call.
struct EntryFrom {
    const agent::AgentHandle& agent;
    const net::AddressCell& addr;
    const CompleterCell& completer;
    StatefulCell stateful;
    const std::string& database;
    const std::string& user;
    std::uint64_t fetch_rows;
    bool in_session;
    bool is_command;
};

SqlResponse make_entry(const EntryFrom& from, std::string sql) {
    SqlResponse entry;
    entry.database = from.database;
    entry.user = from.user;
    entry.sql = std::move(sql);
    entry.agent = from.agent;
    entry.addr = from.addr;
    entry.completer = from.completer;
    entry.stateful = from.stateful;
    entry.fetch_rows = from.fetch_rows;
    entry.in_session = from.in_session;
    entry.is_command = from.is_command;
    return entry;
}

// Sends the entry's text in `state` as a command or as `query_preset`.
void send_entry(SqlResponse& entry, const Stateful& state, std::string_view query_preset, std::uint64_t rows_limit) {
    // A command ignores both `query_preset` and `rows_limit`; only a query carries them.
    agent::ConnStr conn{entry.addr->host, entry.addr->port, entry.database, entry.user, std::nullopt};
    if (entry.is_command)
        entry.agent->send_sql_command(entry.addr->host, {"sql-command", std::move(conn), state, entry.sql},
                                      entry.reply);
    else
        entry.agent->send_sql_query(entry.addr->host,
                                    {std::string(query_preset), std::move(conn), state, entry.sql, rows_limit},
                                    entry.reply);
}

void send_session_text(SqlSession& session, std::string text) {
    SqlResponse entry = make_entry({session.agent, session.addr, session.completer, session.stateful,
                                    session.database, session.user, session.rows_limit, true, session.is_command},
                                   std::move(text));
    // The entry already holds the flag, so clearing it here makes the next send a plain query
    // unless it is set again.
    session.is_command = false;
    // The value goes into the body now: a later change of the cell does not
    // alter a request already sent.
    const Stateful state = *session.stateful;
    send_entry(entry, state, "sql-query", session.rows_limit);
    session.responses.push_back(std::move(entry));
}

}  // namespace

// Empties the editor and drops the semicolons at the very end: "select 1;;" gives "select 1", and
// ";" gives an empty text.
std::string prepare_sql_text(std::string& editor) {
    std::string text = std::exchange(editor, std::string());
    while (!text.empty() && text.back() == ';') text.pop_back();
    return text;
}

void sql_send_query(SqlSession& session) { send_session_text(session, prepare_sql_text(session.query)); }

// The cursor opens with no rows; the "Fetch rows" field the operator sees
// beside the editor is what its automatic first fetch takes.
void sql_open_cursor(SqlPanel& panel) {
    std::string text = prepare_sql_text(panel.query);
    SqlResponse entry = make_entry({panel.agent, panel.addr, panel.completer,
                                    agent::make_cell<Stateful>(Stateful::fresh()), panel.database, panel.user,
                                    panel.rows_limit, false, panel.is_command},
                                   std::move(text));
    send_entry(entry, Stateful::fresh(), "sql-cursor-with-hold", 0);
    panel.is_command = false;
    panel.responses.push_back(std::move(entry));
}

// Does nothing unless the state is `Existing`. The closing state must be in the cell before the
// send, which reads it there; afterwards the cell gets the same id back as existing. The editor's
// text is left alone.
void sql_close_session(SqlSession& session) {
    if (session.stateful->kind != Stateful::Kind::Existing) return;
    const std::uint64_t id = session.stateful->id;
    *session.stateful = Stateful::close(id);
    send_session_text(session, std::string(kCloseSessionText));
    *session.stateful = Stateful::existing(id);
}

}  // namespace velk::sql
