#pragma once
// Sending the operator's SQL: the single queries of a console (each its own
// cursor in its own server session) and the requests of a stateful session.
// Each send appends a result entry that holds the reply slot. GUI thread only.
#include "sql/sql_panel.h"

#include <string>

namespace velk::sql {

inline constexpr std::string_view kCloseSessionText = "Close session";

// Takes the text out of the editor (leaving it empty) and drops every ";"
// at its end; nothing else is trimmed.
std::string prepare_sql_text(std::string& editor);

// The session's editor text as "sql-query" (with the session's rows limit)
// or, with the command switch on, as "sql-command", in the session's state.
void sql_send_query(SqlSession& session);
// The console's single-query text as "sql-cursor-with-hold" (rows limit 0)
// or as "sql-command", always in a new server session ("New").
void sql_open_cursor(SqlPanel& panel);
// Closes the session's server session while it is Existing: a request with
// {"Close": id} and the text "Close session". The editor keeps what the
// operator typed; until the reply the state reads Existing(id) again.
void sql_close_session(SqlSession& session);

}  // namespace velk::sql
