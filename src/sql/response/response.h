#pragma once
// One result entry of the SQL console: the request it stands for, the reply
// side of that request (decoding, the session state the agent reports, the
// rows and their Markdown), and the cursor fetch and close of a single
// query. Owned by the list of its console or session; GUI thread only.
#include "agent/agent.h"
#include "agent/presets/stateful.h"
#include "net/reply.h"
#include "net/socket_address.h"
#include "sql/response/export.h"
#include "sql/response/result_table.h"
#include "text/completer.h"
#include "ui/code_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::sql::response {

using agent::presets::Stateful;
// Shared between a session and its entries, so a reply can move the state
// that later requests read.
using StatefulCell = agent::SharedCell<Stateful>;
// Shared between a console (or session) and its entries, which add the words
// of their results.
using CompleterCell = agent::SharedCell<text::Completer>;

struct ResultText {
    enum class Kind : std::uint8_t { Output, Error };
    Kind kind = Kind::Error;
    std::string text;

    bool is_output() const { return kind == Kind::Output; }
    static ResultText output(std::string text) { return {Kind::Output, std::move(text)}; }
    static ResultText error(std::string text) { return {Kind::Error, std::move(text)}; }
    bool operator==(const ResultText&) const = default;
};

// The rows rendered into `markdown`: positions and the slider's float pair.
struct ShownRows {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    float lo = 0.0f;
    float hi = 0.0f;
};

struct SqlResponse {
    ResultText result;
    std::string database;  // "dbname" of every request of the entry
    std::string user;      // "user" of every request of the entry
    std::string sql;
    ResultTable table;
    std::optional<agent::PendingRequest> reply;  // the latest request's; a fetch or close replaces it
    ShownRows shown_rows;
    agent::AgentHandle agent;
    net::AddressCell addr;
    CompleterCell completer;
    StatefulCell stateful;
    std::uint64_t fetch_rows = 10;  // "rows" of the next fetch
    bool in_session = false;
    bool fetched = false;  // the first reply has been handled
    bool is_command = false;

    // The entry's two read-only views. The result view holds the Markdown
    // of the rows `shown_rows` itself: a second copy beside it would double
    // what a long value costs. The SQL view follows `sql` when `views_stale`.
    ui::CodeView sql_view{text::CodeLanguage::Sql};
    ui::CodeView result_view{text::CodeLanguage::Sql};
    bool views_stale = true;

    // The rows `shown_rows` of `table` as Markdown.
    const std::string& markdown() const { return result_view.text(); }

    std::optional<ExportOptions> export_options;  // from the first "export_xls" click on
    std::string export_outcome;                   // of the latest export, until the next
};

inline constexpr std::string_view kCommandExecuted = "200: Command Executed.";

// Decodes a reply that has an HTTP response into its result, taking the
// reply's "stateful" into `state` when it is acceptable (also with a
// non-zero result code, never without a result code).
ResultText decode_sql_reply(const net::HttpReply& reply, Stateful& state);

// Hands a decoded result to the entry's table, as the entry's kind asks:
// later errors of a single query's cursor and the reply of its close are not
// fed; an empty command output reads "200: Command Executed.". Successful
// results add their words to the completion list.
void feed_result(SqlResponse& entry);

// Adds `text` to the table and renders the rows it brought into `markdown`.
void append_result_text(SqlResponse& entry, std::string_view text);

// The slider moved: both ends rounded (halves away from zero), `markdown`
// rendered again.
void move_shown_rows(SqlResponse& entry, float lo, float hi);

enum class ReplyPoll : std::uint8_t {
    Idle,     // no request outstanding
    Waiting,  // sent, no answer yet
    Failed,   // no HTTP response; the failure stays in the slot and in `result`
    Handled,  // a response arrived this frame and was taken
};

// Takes the entry's reply once it is there; the first reply of a single
// query that opened its cursor also sends the first fetch.
ReplyPoll poll_sql_response(SqlResponse& entry);

// Host, port of `addr`, the entry's database and user, no password.
agent::ConnStr cursor_request_params(const SqlResponse& entry);
// "sql-cursor-fetch" with the state as it is and {"rows": fetch_rows}.
void sql_cursor_fetch(SqlResponse& entry);
// "sql-cursor-close" with Close(id), only while the state is Existing(id).
void sql_cursor_close(SqlResponse& entry);

// The clipboard form of "cp_md": the SQL in a fenced block, the Markdown,
// and a closing rule.
std::string markdown_fragment(const SqlResponse& entry);

}  // namespace velk::sql::response
