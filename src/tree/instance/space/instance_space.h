#pragma once
// The state of an instance's space tab: the tablespace chunk beside the
// instance's own chunk, the sub-tab choices and the outstanding requests of
// the freezing views. Lives as long as its instance; GUI thread only.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "tree/instance/database/space/list_status.h"
#include "tree/instance/space/freezing_records.h"
#include "tree/space/space_chunk.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velk::tree::instance {

struct InstanceSpace {
    // "TBS" once a space overview has been applied; white and nameless before.
    space::SpaceChunk tbs_chunk;
    std::optional<agent::PendingRequest> frozen_settings_request;
    std::optional<agent::PendingRequest> avail_xids_request;
    std::optional<agent::PendingRequest> vacuum_request;
    std::optional<agent::PendingRequest> db_horizons_request;
    // The freezing figures of the last replies that decoded; emptied when
    // the freezing presets are sent again.
    FrozenSettingsVec frozen_settings;
    std::optional<AvailableXids> avail_xids;
    std::vector<VacuumMonitoring> vacuum_list;
    std::vector<FrozenHorizonDB> db_horizons;
    // A reply that did not decode stays shown until the next send, so an
    // empty section never passes for "no data".
    std::optional<database::space::KeptError> frozen_settings_failure;
    std::optional<database::space::KeptError> avail_xids_failure;
    std::optional<database::space::KeptError> vacuum_failure;
    std::optional<database::space::KeptError> db_horizons_failure;
    // Lets the freezing views report a failed reply on the login.
    agent::AgentHandle agent;
    std::uint8_t bloat_view = 0;     // 0 tables, 1 indexes
    std::uint8_t overview_view = 0;  // 0 the databases chart, 1 the tablespaces chart
    std::uint8_t tab = 0;            // 0 overview, 1 bloating, 2 freezing
};

}  // namespace velk::tree::instance
