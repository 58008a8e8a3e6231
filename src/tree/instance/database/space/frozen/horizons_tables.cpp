/*
 * Fetches the frozen-XID horizon of each table in a database and keeps the greatest one for the
 * summary. The request puts its pending state in `state.request`; polling hands the reply to the
 * parser, which formats the cells and finds the maximum in one pass, then replaces rows, cells and
 * maximum together. A reply that fails to decode changes none of the three.
 */
#include "tree/instance/database/space/frozen/horizons_tables.h"

#include "agent/decode.h"
#include "json/lenient.h"
#include "json/reader.h"

#include <fmt/format.h>

#include <algorithm>

namespace velk::tree::instance::database::space::frozen {

json::Result<FrozenHorizonTable> read_frozen_horizon_table(json::Value value) {
    FrozenHorizonTable r;
    // `since_last_maint` goes through the lenient reader because it is null for a table never
    // maintained; a strict field would reject that record, and with it the whole list.
    if (auto e = json::read_record(value, {"struct FrozenHorizonTable with 5 elements"},
                                   json::field("relname", r.relname), json::field("relfrozenxid", r.relfrozenxid),
                                   json::field("horizon", r.horizon), json::field("maint_count", r.maint_count),
                                   json::lenient_field("since_last_maint", r.since_last_maint)))
        return std::unexpected(*e);
    return r;
}

json::Result<std::vector<FrozenHorizonTable>> FrozenHorizonTable::deserialize(json::Value output) {
    return json::read_list(output, read_frozen_horizon_table);
}

// Five cells per row, in the order of the panel's horizon keys and equal in number to `kColumns`.
// The number texts are copied from the local buffers as they are added.
void add_cells(const FrozenHorizonTable& row, CellTable& cells) {
    cells.add(row.relname);
    const fmt::format_int xid(row.relfrozenxid);
    cells.add({xid.data(), xid.size()});
    const fmt::format_int horizon(row.horizon);
    cells.add({horizon.data(), horizon.size()});
    const fmt::format_int count(row.maint_count);
    cells.add({count.data(), count.size()});
    cells.add(row.since_last_maint);
}

void request_frozen_horizons(TableHorizons& state, const agent::AgentHandle& agent, agent::ConnStr conn_str) {
    // Only the error is dropped here; rows, cells and maximum stay on show until a new reply
    // decodes.
    state.failure.reset();
    if (!agent) return;  // not bound to an instance yet: nowhere to send
    // Taken before `conn_str` is moved into the request, which may leave its host empty.
    const std::string host = conn_str.host;
    agent->send_preset(host, agent::PresetRequest{std::string(kPreset), std::move(conn_str)}, state.request);
}

std::optional<json::Error> parse_frozen_horizons_reply(TableHorizons& state, std::string_view body) {
    std::vector<FrozenHorizonTable> rows;
    auto error = agent::decode_body(nullptr, agent::OnCode::OutputOnly, body,
                                    [&](const json::Value& output) -> std::optional<json::Error> {
                                        auto read = FrozenHorizonTable::deserialize(output);
                                        if (!read) return std::move(read.error());
                                        rows = std::move(*read);
                                        return std::nullopt;
                                    });
    if (error) return error;
    CellTable cells{kColumns};
    cells.reserve(rows.size());
    // Stays empty when the reply has no rows, so the summary shows no maximum rather than a zero.
    std::optional<std::uint64_t> greatest;
    for (const FrozenHorizonTable& row : rows) {
        add_cells(row, cells);
        // Horizons 5, 9, 3 give 5, then 9, then 9. The 0 only stands in for the missing value on
        // the first row.
        greatest = std::max(greatest.value_or(0), row.horizon);
    }
    state.rows = std::move(rows);
    state.cells = std::move(cells);
    state.max_horizon = greatest;
    return std::nullopt;
}

ListStatus poll_frozen_horizons(TableHorizons& state, const std::optional<net::RepaintContext>& repaint) {
    return poll_list(state.request, state.failure, {kTarget, kTarget, kListType}, repaint,
                     [&](std::string_view body) { return parse_frozen_horizons_reply(state, body); });
}

}  // namespace velk::tree::instance::database::space::frozen
