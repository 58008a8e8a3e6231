/*
 * Turns the agent's JSON replies about freezing into typed records. The work is layered: a record
 * reader handles one object or array, an output reader handles null or a list of such records, and
 * a decode function runs the output reader on the reply body through agent::decode_body_as. A
 * failure at a lower layer is passed up as the error of the whole reply, so callers get a complete
 * value or none.
 */
#include "tree/instance/space/freezing_records.h"

#include "agent/decode.h"
#include "json/reader.h"

namespace velk::tree::instance {

json::Result<AvailableXids> read_available_xids(json::Value value) {
    AvailableXids r;
    // The order of the fields is also the order of values in the array form: [7, "x", 900, 50]
    // reads as pid 7, src "x", active_horizon 900 and available_xids 50. Reordering them would
    // change the meaning of such arrays.
    if (auto e = json::read_record(value, {"struct AvailableXids with 4 elements"}, json::field("pid", r.pid),
                                   json::field("src", r.src), json::field("active_horizon", r.active_horizon),
                                   json::field("available_xids", r.available_xids)))
        return std::unexpected(std::move(*e));
    return r;
}

json::Result<std::optional<AvailableXids>> read_available_xids_output(json::Value output) {
    // An empty optional is a success, not an error, so storing it clears a record left by an
    // earlier reply.
    if (output.is_null()) return std::optional<AvailableXids>();
    auto record = read_available_xids(output);
    if (!record) return std::unexpected(std::move(record.error()));
    return std::optional<AvailableXids>(std::move(*record));
}

json::Result<VacuumMonitoring> read_vacuum_monitoring(json::Value value) {
    VacuumMonitoring r;
    // For the array form pid is the sixth value and table_oid the ninth. The name "table" is a
    // second key for the same member and takes no place of its own, which keeps the count at 15.
    if (auto e = json::read_record(
            value, {"struct VacuumMonitoring with 15 elements"}, json::optional_field("db_oid", r.db_oid),
            json::optional_field("duration", r.duration),
            json::optional_field("index_vacuum_count", r.index_vacuum_count), json::optional_field("mode", r.mode),
            json::optional_field("phase", r.phase), json::field("pid", r.pid),
            json::optional_field("scanned", r.scanned), json::optional_field("scanned_pct", r.scanned_pct),
            json::also(json::optional_field("table_oid", r.table_oid), "table"),
            json::optional_field("table_size", r.table_size), json::optional_field("total_size", r.total_size),
            json::optional_field("vacuumed", r.vacuumed), json::optional_field("vacuumed_pct", r.vacuumed_pct),
            json::optional_field("wait_event", r.wait_event),
            json::optional_field("work_mem_usage", r.work_mem_usage)))
        return std::unexpected(std::move(*e));
    return r;
}

// Fails as a whole when one vacuum does not read, since it uses the same list helper as the
// horizons.
json::Result<std::vector<VacuumMonitoring>> read_vacuum_list(json::Value output) {
    return json::read_list(output, read_vacuum_monitoring);
}

json::Result<FrozenHorizonDB> read_frozen_horizon_db(json::Value value) {
    FrozenHorizonDB r;
    if (auto e = json::read_record(value, {"struct FrozenHorizonDB with 4 elements"}, json::field("db_oid", r.db_oid),
                                   json::field("current_xid", r.current_xid),
                                   json::field("datfrozenxid", r.datfrozenxid), json::field("horizon", r.horizon)))
        return std::unexpected(std::move(*e));
    return r;
}

json::Result<std::vector<FrozenHorizonDB>> FrozenHorizonDB::from_value(json::Value output) {
    return json::read_list(output, read_frozen_horizon_db);
}

json::Result<FrozenSetting> read_frozen_setting(json::Value value) {
    FrozenSetting r;
    if (auto e = json::read_record(value, {"struct FrozenSetting with 2 elements"}, json::field("name", r.name),
                                   json::field("setting", r.setting)))
        return std::unexpected(std::move(*e));
    return r;
}

json::Result<FrozenSettingsVec> read_frozen_settings(json::Value output) {
    return json::read_list(output, read_frozen_setting);
}

// The optional in the result type has to match the reader's: it is what lets a null output pass as
// a good reply.
json::Result<std::optional<AvailableXids>> decode_available_xids(agent::Agent* agent, std::string_view body) {
    return agent::decode_body_as<std::optional<AvailableXids>>(agent, agent::OnCode::EndSession, body,
                                                               read_available_xids_output);
}

json::Result<std::vector<VacuumMonitoring>> decode_vacuum_list(agent::Agent* agent, std::string_view body) {
    return agent::decode_body_as<std::vector<VacuumMonitoring>>(agent, agent::OnCode::EndSession, body,
                                                                read_vacuum_list);
}

json::Result<std::vector<FrozenHorizonDB>> decode_db_horizons(agent::Agent* agent, std::string_view body) {
    return agent::decode_body_as<std::vector<FrozenHorizonDB>>(agent, agent::OnCode::EndSession, body,
                                                               FrozenHorizonDB::from_value);
}

// No agent is passed along with OutputOnly, which is why this decoder, unlike its three
// neighbours, takes just the body.
json::Result<FrozenSettingsVec> decode_frozen_settings(std::string_view body) {
    // A refused settings query is shown, but the session stays.
    return agent::decode_body_as<FrozenSettingsVec>(nullptr, agent::OnCode::OutputOnly, body, read_frozen_settings);
}

}  // namespace velk::tree::instance
