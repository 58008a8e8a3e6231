#pragma once
// The frozen-XID horizon of each table of one database
// ("frozen-xid-table-horizon"): the record, the view's state with its one
// request, and the reply's decoding. A non-zero result code is a plain
// decoding error. GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "json/value.h"
#include "net/repaint.h"
#include "tree/instance/database/space/cell_table.h"
#include "tree/instance/database/space/list_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::space::frozen {

inline constexpr std::string_view kPreset = "frozen-xid-table-horizon";
inline constexpr std::string_view kTarget = "velk::tree::instance::database::space::frozen::horizons_tables";
inline constexpr std::string_view kListType = "FrozenHorizonTableVec";
inline constexpr std::size_t kColumns = 5;

struct FrozenHorizonTable {
    std::string relname;
    std::uint32_t relfrozenxid = 0;
    std::uint64_t horizon = 0;
    std::uint32_t maint_count = 0;
    // Must be present; anything but a text (null for a table never
    // maintained) reads as the empty text.
    std::string since_last_maint;
    bool operator==(const FrozenHorizonTable&) const = default;

    // "output": an array of records; one bad record rejects the list.
    static json::Result<std::vector<FrozenHorizonTable>> deserialize(json::Value output);
};

json::Result<FrozenHorizonTable> read_frozen_horizon_table(json::Value value);

// Name, frozen XID, horizon, maintenance count, since last.
void add_cells(const FrozenHorizonTable& row, CellTable& cells);

struct TableHorizons {
    std::vector<FrozenHorizonTable> rows;
    std::optional<agent::PendingRequest> request;
    // The greatest horizon of the last decoded reply; nothing before a reply
    // with rows.
    std::optional<std::uint64_t> max_horizon;
    // No reply of this view carries it, so it stays empty and its row hidden.
    std::optional<std::uint64_t> available_xids;
    CellTable cells{kColumns};
    std::optional<KeptError> failure;
};

void request_frozen_horizons(TableHorizons& state, const agent::AgentHandle& agent, agent::ConnStr conn_str);

std::optional<json::Error> parse_frozen_horizons_reply(TableHorizons& state, std::string_view body);

ListStatus poll_frozen_horizons(TableHorizons& state, const std::optional<net::RepaintContext>& repaint);

}  // namespace velk::tree::instance::database::space::frozen
