#pragma once
// The bloated indexes of one database ("bloat-index-list"): the record, the
// list state with its request, and the reply's decoding through the agent
// client's shared decoder, so a non-zero result code ends the session.
// GUI thread only.
#include "agent/agent.h"
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "json/value.h"
#include "tree/instance/database/space/cell_table.h"
#include "tree/instance/database/space/list_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::space::bloat::indexes {

inline constexpr std::string_view kPreset = "bloat-index-list";
inline constexpr std::string_view kTarget = "velk::tree::instance::database::space::bloat::indexes";
inline constexpr std::string_view kListType =
    "std::vector<velk::tree::instance::database::space::bloat::indexes::BloatIndex>";
inline constexpr std::size_t kColumns = 9;

struct BloatIndex {
    float bloat_pct = 0;
    // A btree estimate can fall below zero on a real server, so the two
    // estimated sizes are signed.
    std::int64_t bloat_size = 0;
    std::uint64_t db_oid = 0;
    float extra_pct = 0;
    std::int64_t extra_size = 0;
    std::uint32_t fillfactor = 0;
    std::string idxname;
    std::uint64_t real_size = 0;
    std::string schemaname;
    std::string tblname;
    bool operator==(const BloatIndex&) const = default;
};

json::Result<BloatIndex> read_bloat_index(json::Value value);
// "output": an array of records; one bad record rejects the list.
json::Result<std::vector<BloatIndex>> read_bloat_indexes(json::Value output);

// Schema, table, index, size, fill factor, extra %, extra size, bloat %,
// bloat size.
void add_cells(const BloatIndex& row, CellTable& cells);

struct IndexBloatList {
    // None until bound with the database's space state.
    agent::AgentHandle agent;
    std::optional<agent::PendingRequest> request;
    std::vector<BloatIndex> rows;
    CellTable cells{kColumns};
    std::optional<KeptError> failure;
};

// Sends the list's preset; the rows stay until a reply decodes.
void request_bloat_index_list(IndexBloatList& list, const agent::AgentHandle& agent, agent::ConnStr conn_str);

// Decodes a status-200 body: the rows and cells on success. A non-zero
// result code appends the output to the message log, drops the ticket and
// opens the login window; the error is then "<code>: <output>".
std::optional<json::Error> parse_bloat_index_reply(IndexBloatList& list, std::string_view body);

// Takes the reply of the list's request, if one has come.
ListStatus poll_bloat_indexes(IndexBloatList& list);

}  // namespace velk::tree::instance::database::space::bloat::indexes
