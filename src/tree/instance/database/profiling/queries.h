#pragma once
// The queries a database's server is profiling: the record of one running
// query with its progress counters, the reader of the "sql-profile-queries"
// list, the map the table draws by query id, and the table's filter rules.
// GUI thread only.
#include "agent/pending_request.h"
#include "graph_view/graph_view.h"
#include "info_rows/filter_table.h"
#include "json/value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::profiling {

struct Query {
    // Read from the reply, in the order of its array form.
    std::int64_t query_id = 0;
    std::int64_t backend_pid = 0;
    std::string query_string;
    std::string query_started;
    std::string etc;
    double elapsed_counter = 0.0;
    double estimated_total_counter = 0.0;

    // Filled when the list is stored; the filter record edits the first two.
    std::string query_id_str;
    std::string backend_pid_str;
    // The table's cells that are not fields as they are, made once with the
    // list so that a frame formats nothing.
    std::string loc_text;
    std::string elapsed_text;
    std::string estimated_text;

    // Payloads are `ProfilePayload` (query_graph.h).
    graph_view::GraphView graph;
    std::optional<agent::PendingRequest> dump_request;
    // Why the last dump reply did not build; shown until the next dump request.
    std::optional<std::string> dump_error;
};

using QueryRef = std::shared_ptr<Query>;
using QueryMap = std::map<std::int64_t, QueryRef>;

// One record: an object with all seven keys (others skipped, a repeat
// refused) or an array of exactly seven values. A value of the wrong kind
// reads as the member's default.
json::Result<Query> read_query(json::Value value);
// A JSON array of records, in reply order.
json::Result<std::vector<Query>> read_query_list(json::Value value);

// Reads "output" of a status-200 profiling reply, whose envelope is
// {"result_code", "output"} with the list as the member's own value:
// parse, result code (a whole signed 64-bit number), a non-zero code's
// output text unescaped once (the code itself when there is none), then
// `read` on the one "output" member. The message log and the login are
// never touched.
std::optional<json::Error> decode_profiling_body(std::string_view body,
                                                 const std::function<std::optional<json::Error>(json::Value)>& read);

// The whole "sql-profile-queries" body.
json::Result<std::vector<Query>> decode_query_list(std::string_view body);

// Fills the decimal texts and cell texts, and orders by query id (signed);
// of records with one id the last in reply order wins.
QueryMap store_query_list(std::vector<Query> list);

// The shortest text that reads back as the same double, never an exponent.
std::string counter_text(double value);

// The seven (text, caption key) pairs of the table's columns.
std::array<info_rows::Cell, 7> running_query_row_cells(const Query& query);
// Every non-empty filter text of the five text columns occurs in the same
// field of the query, byte for byte (case counts).
bool query_matches_filter(const Query& query, const Query& filter);
bool any_filter_set(const Query& filter);
// The filter boxes of the seven columns; the counters have none.
std::array<std::string*, 7> filter_boxes(Query& filter);

// {"query_id": n}: the params of the query's "sql-profile-dump-qep".
std::string dump_params(std::int64_t query_id);

inline constexpr std::string_view kListPreset = "sql-profile-queries";
inline constexpr std::string_view kDumpPreset = "sql-profile-dump-qep";

}  // namespace velk::tree::instance::database::profiling
