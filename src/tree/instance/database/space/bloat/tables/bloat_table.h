#pragma once
// The bloated tables of one database ("bloat-table-list"): the record, the
// list state with its request, and the reply's decoding. Unlike the index
// list, a non-zero result code here is a plain decoding error: the session
// is left as it is. GUI thread only.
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

namespace velk::tree::instance::database::space::bloat::tables {

inline constexpr std::string_view kPreset = "bloat-table-list";
inline constexpr std::string_view kTarget = "velk::tree::instance::database::space::bloat::tables";
inline constexpr std::string_view kListType = "BloatTablesVec";
inline constexpr std::size_t kColumns = 5;

struct BloatTable {
    std::uint64_t db_oid = 0;
    std::string schemaname;
    std::string tablename;
    float tbloat = 0;
    std::uint64_t wastedbytes = 0;
    bool operator==(const BloatTable&) const = default;
};

json::Result<BloatTable> read_bloat_table(json::Value value);
json::Result<std::vector<BloatTable>> read_bloat_tables(json::Value output);

// Schema, table, OID, bloat coefficient, wasted bytes.
void add_cells(const BloatTable& row, CellTable& cells);

struct TableBloatList {
    std::optional<agent::PendingRequest> request;
    std::vector<BloatTable> rows;
    CellTable cells{kColumns};
    std::optional<KeptError> failure;
};

void request_bloat_table_list(TableBloatList& list, const agent::AgentHandle& agent, agent::ConnStr conn_str);

// A status-200 body: the rows and cells on success; a non-zero code's
// error is the output alone.
std::optional<json::Error> parse_bloat_table_reply(TableBloatList& list, std::string_view body);

ListStatus poll_table_list(TableBloatList& list, const std::optional<net::RepaintContext>& repaint);

}  // namespace velk::tree::instance::database::space::bloat::tables
