/*
 * Fetches one database's bloated indexes and turns the reply into rows and ready-made cell texts.
 * A request leaves its pending state in `list.request`; polling later passes the reply body to the
 * parser, which decodes the records, formats them and only then replaces the list's contents. The
 * list itself holds the agent that polling and decoding use, so it has to be bound before a reply
 * is handled.
 */
#include "tree/instance/database/space/bloat/indexes/bloat_index.h"

#include "agent/decode.h"
#include "info_rows/value_text.h"
#include "json/reader.h"
#include "tree/space/binary_size.h"

#include <fmt/format.h>

namespace velk::tree::instance::database::space::bloat::indexes {

// An error from the reader is returned in place of the record, so a half-filled `r` never reaches
// the caller.
json::Result<BloatIndex> read_bloat_index(json::Value value) {
    BloatIndex r;
    if (auto e = json::read_record(value, {"struct BloatIndex with 10 elements"}, json::field("bloat_pct", r.bloat_pct),
                                   json::field("bloat_size", r.bloat_size), json::field("db_oid", r.db_oid),
                                   json::field("extra_pct", r.extra_pct), json::field("extra_size", r.extra_size),
                                   json::field("fillfactor", r.fillfactor), json::field("idxname", r.idxname),
                                   json::field("real_size", r.real_size), json::field("schemaname", r.schemaname),
                                   json::field("tblname", r.tblname)))
        return std::unexpected(*e);
    return r;
}

json::Result<std::vector<BloatIndex>> read_bloat_indexes(json::Value output) {
    return json::read_list(output, read_bloat_index);
}

// Adds exactly `kColumns` (9) cells, in the order of the panel's index column keys. `CellTable`
// finds a cell by counting, so one cell too few or too many would shift every later row.
void add_cells(const BloatIndex& row, CellTable& cells) {
    cells.add(row.schemaname);
    cells.add(row.tblname);
    cells.add(row.idxname);
    cells.add(tree::space::binary_size_text(static_cast<double>(row.real_size)));
    const fmt::format_int fill(row.fillfactor);
    // The digits sit in `fill`'s own buffer; the table appends a copy to its text, so the view
    // need not outlive this call.
    cells.add({fill.data(), fill.size()});
    cells.add(info_rows::f32_text(row.extra_pct));
    cells.add(signed_size_text(row.extra_size));
    cells.add(info_rows::f32_text(row.bloat_pct));
    cells.add(signed_size_text(row.bloat_size));
}

void request_bloat_index_list(IndexBloatList& list, const agent::AgentHandle& agent, agent::ConnStr conn_str) {
    // Cleared ahead of the agent check, so an old decode error disappears even when nothing can be
    // sent.
    list.failure.reset();
    if (!agent) return;  // not bound to an instance yet: nowhere to send
    // Copied first because `conn_str` is moved into the request within the same call, where the
    // order of evaluating the arguments is not fixed.
    const std::string host = conn_str.host;
    agent->send_preset(host, agent::PresetRequest{std::string(kPreset), std::move(conn_str)}, list.request);
}

std::optional<json::Error> parse_bloat_index_reply(IndexBloatList& list, std::string_view body) {
    std::vector<BloatIndex> rows;
    auto error = agent::decode_body(list.agent.get(), agent::OnCode::EndSession, body,
                                    [&](const json::Value& output) -> std::optional<json::Error> {
                                        auto read = read_bloat_indexes(output);
                                        if (!read) return std::move(read.error());
                                        rows = std::move(*read);
                                        return std::nullopt;
                                    });
    // Leaves before `list` is touched: after a failed decode the previous rows and cells are still
    // there, and still match each other.
    if (error) return error;
    CellTable cells{kColumns};
    cells.reserve(rows.size());
    for (const BloatIndex& row : rows) add_cells(row, cells);
    list.rows = std::move(rows);
    list.cells = std::move(cells);
    return std::nullopt;
}

ListStatus poll_bloat_indexes(IndexBloatList& list) {
    // The repaint context comes from the list's own agent, where the table list takes it as a
    // parameter. The parse error record goes to "velk::agent", the others to this list's target.
    return poll_list(list.request, list.failure, {kTarget, "velk::agent", kListType}, list.agent ? list.agent->repaint_ctx : std::nullopt,
                     [&](std::string_view body) { return parse_bloat_index_reply(list, body); });
}

}  // namespace velk::tree::instance::database::space::bloat::indexes
