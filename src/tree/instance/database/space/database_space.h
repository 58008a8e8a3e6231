#pragma once
// The least states of a database's space views: the bloat lists of its
// tables and indexes and its frozen-XID horizons, each a reply slot. Their
// rows, requests and drawing join them later. GUI thread only.
#include "agent/pending_request.h"

#include <cstdint>
#include <optional>

namespace velk::tree::instance::database {

class Database;

enum class SpaceView : std::uint8_t { Overview, Bloating, Freezing };

struct TableBloatState {
    std::optional<agent::PendingRequest> request;
};

struct IndexBloatState {
    std::optional<agent::PendingRequest> request;
};

struct FreezingState {
    std::optional<agent::PendingRequest> table_request;
    std::optional<agent::PendingRequest> horizon_request;
    std::uint64_t max_horizon = 0;
    std::uint64_t available_xids = 0;
};

// Stubs: the bloat lists and the frozen horizons are not sent yet.
void request_bloat_lists(Database& db);
void request_frozen_horizons(Database& db);
// The space tab below its sub-view strip. Stub: the overview's chart only.
void show_database_space(Database& db);

}  // namespace velk::tree::instance::database
