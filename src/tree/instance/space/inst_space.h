#pragma once
// The instance's space overview, "inst-space": the size of every database
// with its default tablespace, every tablespace, the server log and the WAL.
// Applied, it rebuilds the instance's "Logs" and "WAL" chunks and the "TBS"
// chunk, writes each database's size into its node's chunk and sums the
// sizes up the instance's subtree. GUI thread only.
#include "agent/conn_str.h"
#include "json/value.h"
#include "net/repaint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance {

class Instance;

struct SpaceDatabase {
    std::uint64_t db_oid = 0;
    std::string dbname;
    std::uint64_t size = 0;
    std::uint64_t spc_oid = 0;
    std::string tablespace;
};

struct SpaceTbs {
    std::string description;
    std::string location;
    std::uint64_t size = 0;
    std::uint64_t spc_oid = 0;
    std::string spcname;
};

struct SpaceInstance {
    std::vector<SpaceDatabase> db_info;
    std::vector<SpaceTbs> tbs_info;
    std::uint64_t log_size = 0;
    std::uint64_t wal_size = 0;
};

// Each record from an object or from the array of its values in order.
// A database needs every member in its type; a tablespace only its size,
// its texts and oid read as empty or 0 when they have another type.
json::Result<SpaceDatabase> read_space_database(const json::Value& value);
json::Result<SpaceTbs> read_space_tbs(const json::Value& value);
// The lists drop elements that do not read (a value that is no list is an
// empty list); the two sizes read as 0 unless they are whole and not
// negative; every one of the four members must be there.
json::Result<SpaceInstance> read_space_instance(const json::Value& value);
// A status-200 body: the envelope, its result code (a non-zero one is the
// output text as the error and leaves the login alone), then the record.
json::Result<SpaceInstance> decode_inst_space(std::string_view body);

// Every instance-level space request works on the "velk" database of the
// instance's stored host and port.
agent::ConnStr space_conn_str(const Instance& inst);
// Sends "inst-space" into the instance's `space_request`; a reply still
// owed to the request it replaces is never applied.
void request_inst_space(Instance& inst, agent::ConnStr conn_str);
// Takes an arrived status-200 reply of `space_request`. It waits there while
// the instance knows no database yet. A reply that does not decode is logged
// and kept as the request's error until the next request, changing no chunk.
void apply_inst_space(Instance& inst, const std::optional<net::RepaintContext>& repaint);
// The chunk half of a decoded reply.
void apply_space_instance(Instance& inst, const SpaceInstance& reply);

}  // namespace velk::tree::instance
