/*
 * Fetches one database's bloated tables and keeps them both as records and as formatted cells.
 * Requesting clears the old error and hands `list.request` to the agent; polling feeds the reply
 * to the parser, which swaps in new rows and cells together once everything has decoded. The state
 * holds no agent, so callers pass one in to send and a repaint context to poll.
 */
#include "tree/instance/database/space/bloat/tables/bloat_table.h"

#include "agent/decode.h"
#include "info_rows/value_text.h"
#include "json/reader.h"
#include "tree/space/binary_size.h"

#include <fmt/format.h>

namespace velk::tree::instance::database::space::bloat::tables {

// Returns either a record the reader accepted or the reader's error, with no partly read record in
// between.
json::Result<BloatTable> read_bloat_table(json::Value value) {
    BloatTable r;
    if (auto e = json::read_record(value, {"struct BloatTable with 5 elements"}, json::field("db_oid", r.db_oid),
                                   json::field("schemaname", r.schemaname), json::field("tablename", r.tablename),
                                   json::field("tbloat", r.tbloat), json::field("wastedbytes", r.wastedbytes)))
        return std::unexpected(*e);
    return r;
}

json::Result<std::vector<BloatTable>> read_bloat_tables(json::Value output) {
    return json::read_list(output, read_bloat_table);
}

// Five cells per row, matching `kColumns` and the order of the panel's table column keys. A change
// here needs the same change in both, or texts land under the wrong headers.
void add_cells(const BloatTable& row, CellTable& cells) {
    cells.add(row.schemaname);
    cells.add(row.tablename);
    const fmt::format_int oid(row.db_oid);
    cells.add({oid.data(), oid.size()});
    cells.add(info_rows::f32_text(row.tbloat));
    cells.add(tree::space::binary_size_text(static_cast<double>(row.wastedbytes)));
}

void request_bloat_table_list(TableBloatList& list, const agent::AgentHandle& agent, agent::ConnStr conn_str) {
    // Done even when there is no agent, so a request that cannot be sent still removes the last
    // decode error from view.
    list.failure.reset();
    if (!agent) return;  // not bound to an instance yet: nowhere to send
    // The host is needed both on its own and inside the request; copying it keeps it valid when
    // `conn_str` is moved away.
    const std::string host = conn_str.host;
    agent->send_preset(host, agent::PresetRequest{std::string(kPreset), std::move(conn_str)}, list.request);
}

std::optional<json::Error> parse_bloat_table_reply(TableBloatList& list, std::string_view body) {
    std::vector<BloatTable> rows;
    // No agent is passed, as `OutputOnly` leaves the session alone and a non-zero code comes back
    // as an ordinary error.
    auto error = agent::decode_body(nullptr, agent::OnCode::OutputOnly, body,
                                    [&](const json::Value& output) -> std::optional<json::Error> {
                                        auto read = read_bloat_tables(output);
                                        if (!read) return std::move(read.error());
                                        rows = std::move(*read);
                                        return std::nullopt;
                                    });
    // Rows are still local at this point, so an error keeps the list as the last good reply left
    // it.
    if (error) return error;
    CellTable cells{kColumns};
    cells.reserve(rows.size());
    for (const BloatTable& row : rows) add_cells(row, cells);
    list.rows = std::move(rows);
    list.cells = std::move(cells);
    return std::nullopt;
}

ListStatus poll_table_list(TableBloatList& list, const std::optional<net::RepaintContext>& repaint) {
    return poll_list(list.request, list.failure, {kTarget, kTarget, kListType}, repaint,
                     [&](std::string_view body) { return parse_bloat_table_reply(list, body); });
}

}  // namespace velk::tree::instance::database::space::bloat::tables
