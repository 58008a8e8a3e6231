#pragma once
// The records of a database's sessions as the agent's "active-sessions"
// preset lists them. The reader is strict about keys (every one present, none
// twice) and lenient about values: a value that does not convert gives the
// field's default, so one odd column never hides the sessions. Plain values,
// GUI thread only.
#include "json/value.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::sessions {

using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

enum class BlockedObjectType : std::uint8_t {
    Unknown,
    Table,
    View,
    MaterializedView,
    Sequence,
    ForeignTable,
    PartitionedTable,
    Type,
    Index,
};

// The value's own name, as the detail view shows it ("PartitionedTable").
std::string_view blocked_object_type_name(BlockedObjectType type);

struct BlockedObject {
    std::string lock_mode;
    BlockedObjectType object_type = BlockedObjectType::Unknown;
    std::string schema_object_name;
    bool operator==(const BlockedObject&) const = default;
};

// The cell through which a session's query reaches the plans form; every
// record of one database shares the database's cell.
using ExplainCell = std::shared_ptr<std::optional<std::string>>;

struct Process {
    std::uint64_t pid = 0;
    std::string application_name;
    TimePoint backend_start{};
    std::string backend_type;
    std::string client_addr;
    std::string client_hostname;
    std::string db_name;
    std::vector<std::uint64_t> blocking_pids;
    std::string query;
    // The server's query identifier as it was sent: PostgreSQL's are signed
    // 64-bit and often negative, so the decimal text is kept rather than a
    // number of one signedness.
    std::optional<std::string> query_id;
    TimePoint query_start{};
    std::string query_age;
    std::uint64_t query_age_sec = 0;
    std::string status;
    std::string tx_age;
    std::uint64_t tx_age_sec = 0;
    std::string user_name;
    std::string wait;
    std::string wait_age;
    std::vector<BlockedObject> blocked_obj_list;
    std::optional<std::string> xid;
    // Never read from a reply: filter texts of the pid and query id columns.
    std::string pid_str;
    std::string query_id_str;
    ExplainCell pending_explain_sql = std::make_shared<std::optional<std::string>>();

    // Field by field; the explain cells by their content.
    bool operator==(const Process& other) const;
};

using LockList = std::vector<Process>;

// One record from its object or 21-element array form.
json::Result<Process> read_process(const json::Value& value);
// The "output" array of an "active-sessions" reply.
json::Result<LockList> read_lock_list(const json::Value& output);

// RFC 3339 read leniently: "T", "t" or a blank between date and time, an
// optional fraction, then "Z", "UTC" or an offset of hours with optional
// minutes ("+03", "+03:00", "+0300"); blanks may surround the offset. The
// instant in UTC, or nothing. Readers whose peers always write the minutes
// pass `hours_alone` false to refuse "+03".
std::optional<TimePoint> parse_timestamp(std::string_view text, bool hours_alone = true);

}  // namespace velk::tree::instance::database::sessions
