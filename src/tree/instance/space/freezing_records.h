#pragma once
// The instance-wide freezing figures behind the space tab's "Freezing" view:
// the transaction IDs left to the active backends ("avail-xids-by-tran"),
// the vacuums running ("vacuum-monitoring"), the frozen-XID horizon of each
// database ("frozen-xid-db-horizon") and the freeze-related settings
// ("frozen-xid-settings"). Records, readers and body decoders only; the
// agent's numbers are kept as sent, nothing is computed from them.
#include "agent/agent.h"
#include "json/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance {

inline constexpr std::string_view kSpaceTarget = "velk::tree::instance::space";
inline constexpr std::string_view kFrozenSettingsTarget = "velk::tree::instance::space::frozen_settings";

inline constexpr std::string_view kAvailXidsPreset = "avail-xids-by-tran";
inline constexpr std::string_view kVacuumPreset = "vacuum-monitoring";
inline constexpr std::string_view kDbHorizonsPreset = "frozen-xid-db-horizon";
inline constexpr std::string_view kFrozenSettingsPreset = "frozen-xid-settings";

inline constexpr std::string_view kAvailXidsType = "std::optional<velk::tree::instance::AvailableXids>";
inline constexpr std::string_view kVacuumListType = "std::vector<velk::tree::instance::VacuumMonitoring>";
inline constexpr std::string_view kDbHorizonsType = "std::vector<velk::tree::instance::FrozenHorizonDB>";
inline constexpr std::string_view kFrozenSettingsType = "FrozenSettingsVec";

struct AvailableXids {
    std::uint32_t pid = 0;
    std::string src;
    std::uint64_t active_horizon = 0;
    std::uint32_t available_xids = 0;
    bool operator==(const AvailableXids&) const = default;
};

// One running vacuum. Only the pid is sure to be there: the agent leaves out
// (or sends null for) what the server's progress view has not reached yet.
struct VacuumMonitoring {
    std::optional<std::uint64_t> db_oid;
    std::optional<std::string> duration;
    std::optional<std::uint64_t> index_vacuum_count;
    std::optional<std::string> mode;
    std::optional<std::string> phase;
    std::uint64_t pid = 0;
    std::optional<std::string> scanned;
    std::optional<float> scanned_pct;
    // Also sent as "table"; both in one record are refused.
    std::optional<std::string> table_oid;
    std::optional<std::string> table_size;
    std::optional<std::string> total_size;
    std::optional<std::string> vacuumed;
    std::optional<float> vacuumed_pct;
    std::optional<std::string> wait_event;
    std::optional<float> work_mem_usage;
    bool operator==(const VacuumMonitoring&) const = default;
};

struct FrozenHorizonDB {
    std::uint64_t db_oid = 0;
    std::uint32_t current_xid = 0;
    std::uint32_t datfrozenxid = 0;
    std::uint64_t horizon = 0;
    bool operator==(const FrozenHorizonDB&) const = default;

    // "output": an array of records; one bad record rejects the list.
    static json::Result<std::vector<FrozenHorizonDB>> from_value(json::Value output);
};

struct FrozenSetting {
    std::string name;
    std::string setting;
    bool operator==(const FrozenSetting&) const = default;
};
using FrozenSettingsVec = std::vector<FrozenSetting>;

// Each record from an object or from the array of its values in order; keys
// not listed are skipped and a key given twice fails the record.
json::Result<AvailableXids> read_available_xids(json::Value value);
// null is "no record"; anything but an object or an array is an error.
json::Result<std::optional<AvailableXids>> read_available_xids_output(json::Value output);
json::Result<VacuumMonitoring> read_vacuum_monitoring(json::Value value);
json::Result<std::vector<VacuumMonitoring>> read_vacuum_list(json::Value output);
json::Result<FrozenHorizonDB> read_frozen_horizon_db(json::Value value);
json::Result<FrozenSetting> read_frozen_setting(json::Value value);
json::Result<FrozenSettingsVec> read_frozen_settings(json::Value output);

// Status-200 bodies. The first three go through the shared decoder, so a
// non-zero result code ends the session on `agent`; the settings' code is a
// plain error and leaves the login alone.
json::Result<std::optional<AvailableXids>> decode_available_xids(agent::Agent* agent, std::string_view body);
json::Result<std::vector<VacuumMonitoring>> decode_vacuum_list(agent::Agent* agent, std::string_view body);
json::Result<std::vector<FrozenHorizonDB>> decode_db_horizons(agent::Agent* agent, std::string_view body);
json::Result<FrozenSettingsVec> decode_frozen_settings(std::string_view body);

}  // namespace velk::tree::instance
