/*
 * Turns replies to SQL requests into table rows and sends the follow-up requests of a cursor.
 * poll_sql_response drives it: it takes a finished reply, decode_sql_reply makes a result of it
 * and moves the shared session state, feed_result passes the text on to the table, and a first
 * successful reply to a single query may start a fetch. A fetch or close puts its request into the
 * same reply slot, so its answer takes the same path.
 */
#include "sql/response/response.h"

#include "agent/decode.h"
#include "json/reader.h"
#include "log/log.h"
#include "text/unescape.h"

#include <fmt/format.h>

#include <cmath>

namespace velk::sql::response {

namespace {

constexpr std::string_view kTarget = "velk::sql";

ResultText status_error(long status, std::string_view text) {
    return ResultText::error(fmt::format("{}: {}", status, text));
}

std::uint64_t rounded(float value) {
    const float r = std::round(value);
    return r <= 0.0f ? 0 : static_cast<std::uint64_t>(r);
}

void render_shown_rows(SqlResponse& entry) {
    entry.result_view.set_text(entry.table.to_markdown(entry.shown_rows.first, entry.shown_rows.last));
}

}  // namespace

ResultText decode_sql_reply(const net::HttpReply& reply, Stateful& state) {
    const long status = reply.response.status;
    if (!reply.text) return ResultText::error(std::string(agent::kNotUtf8));
    // Whatever an error page holds, it is no result: its body is the message.
    if (status != 200) return status_error(status, text::unescape_output(*reply.text));

    auto doc = json::Document::parse(*reply.text);
    if (!doc) return status_error(status, text::unescape_output(doc.error().text));
    const json::Value root = doc->root();
    const auto code_value = root.is_object() ? json::member(root, "result_code") : std::nullopt;
    if (!code_value || !code_value->is_int64()) return status_error(status, agent::kNoResultCode);
    // Has to come before the result code check, which returns early: a failed statement still
    // moves the state that later requests read. A value that does not deserialize leaves the state
    // alone.
    if (const auto reported = json::member(root, "stateful")) {
        if (auto value = agent::presets::deserialize_stateful(*reported)) state = *value;
    }
    if (std::int64_t(*code_value) != 0) {
        const auto output = json::member(root, "output");
        const std::string_view text = output && output->is_string() ? std::string_view(*output) : std::string_view();
        return status_error(status, text::unescape_output(text));
    }
    std::string output;
    if (auto error = json::read_record(root, {"struct ParsedStruct", false}, json::optional_field("output", output)))
        return status_error(status, text::unescape_output(error->text));
    return ResultText::output(std::move(output));
}

void append_result_text(SqlResponse& entry, std::string_view text) {
    const std::size_t lines = count_lines(text);
    entry.table.append_text(text);
    const std::size_t rows = entry.table.rows.size();
    // The first text includes the header line, so it has more lines than the table has rows and
    // showing starts at 0: 11 lines make 10 rows. A further 10 lines raise that to 20, and 20 - 10
    // is the first new row. The last position is set one past the end, which to_markdown lowers.
    const std::size_t first = lines > rows ? 0 : rows - lines;
    entry.shown_rows = {first, rows, static_cast<float>(first), static_cast<float>(rows)};
    render_shown_rows(entry);
}

void feed_result(SqlResponse& entry) {
    if (!entry.result.is_output()) {
        if (!entry.in_session && !entry.is_command && entry.fetched) return;
        append_result_text(entry, entry.result.text);
        return;
    }
    if (entry.stateful->kind == Stateful::Kind::Close && !entry.in_session) return;
    if (entry.result.text.empty() && entry.is_command)
        append_result_text(entry, kCommandExecuted);
    else
        append_result_text(entry, entry.result.text);
    // The rows now hold the output; only its kind is read from here on.
    std::string().swap(entry.result.text);
    entry.completer->add_identifiers(entry.sql);
    for (const std::string& header : entry.table.headers) entry.completer->add(header);
}

void move_shown_rows(SqlResponse& entry, float lo, float hi) {
    entry.shown_rows = {rounded(lo), rounded(hi), lo, hi};
    render_shown_rows(entry);
}

ReplyPoll poll_sql_response(SqlResponse& entry) {
    if (!entry.reply) return ReplyPoll::Idle;
    const net::Reply* reply = entry.reply->poll();
    if (!reply) return ReplyPoll::Waiting;
    if (!reply->has_value()) {
        // The slot is kept after a failure, so this branch runs again at each poll; the message is
        // unescaped only the first time.
        if (!entry.reply->error) entry.reply->error = text::unescape_output(reply->error());
        entry.result = ResultText::error(*entry.reply->error);
        return ReplyPoll::Failed;
    }
    entry.result = decode_sql_reply(**reply, *entry.stateful);
    if (!(*reply)->text) log::error(kTarget, "{} -> {}", entry.reply->name, agent::kNotUtf8);
    if (entry.agent->repaint_ctx) entry.agent->repaint_ctx->request_repaint();
    feed_result(entry);
    // reply was obtained from this slot, so its last use must come before the reset. The reset in
    // turn must come before the fetch below, which puts a new request into the slot.
    entry.reply.reset();
    // Only a cursor that the agent reports open is fetched from.
    if (!entry.fetched && !entry.in_session && !entry.is_command && entry.result.is_output() &&
        entry.stateful->kind == Stateful::Kind::Existing)
        sql_cursor_fetch(entry);
    // Set last, because feed_result and the fetch condition both read it to tell the first reply,
    // whose error is shown, from later ones.
    entry.fetched = true;
    return ReplyPoll::Handled;
}

agent::ConnStr cursor_request_params(const SqlResponse& entry) {
    return agent::ConnStr{entry.addr->host, entry.addr->port, entry.database, entry.user, std::nullopt};
}

void sql_cursor_fetch(SqlResponse& entry) {
    entry.agent->send_sql_cursor(
        entry.addr->host, {"sql-cursor-fetch", cursor_request_params(entry), *entry.stateful, entry.fetch_rows},
        entry.reply);
}

// The shared state reads Close only while the request is being made, then goes back to Existing
// with the same id; a state reported in the reply moves it on from there. In any other state
// nothing is sent.
void sql_cursor_close(SqlResponse& entry) {
    if (entry.stateful->kind != Stateful::Kind::Existing) return;
    const std::uint64_t id = entry.stateful->id;
    *entry.stateful = Stateful::close(id);
    entry.agent->send_sql_cursor(
        entry.addr->host, {"sql-cursor-close", cursor_request_params(entry), *entry.stateful, std::nullopt},
        entry.reply);
    *entry.stateful = Stateful::existing(id);
}

std::string markdown_fragment(const SqlResponse& entry) {
    return fmt::format("```sql\n{}\n```\n\n{}\n\n----", entry.sql, entry.markdown());
}

}  // namespace velk::sql::response
