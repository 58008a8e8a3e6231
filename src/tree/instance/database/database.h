#pragma once
// A database of an instance: the record of a "db-list" row or a "db-info"
// output and the tree node under the instance's "Databases", with its one
// child "Schemas". It loads its owner, statistics and special settings and
// holds the states of its panel's six views. GUI thread only.
#include "agent/conn_str.h"
#include "agent/pending_request.h"
#include "json/value.h"
#include "sql/sql_panel.h"
#include "tree/instance/database/plans/state.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/sessions/sessions_state.h"
#include "tree/instance/database/space/database_space.h"
#include "tree/instance/maps.h"
#include "tree/instance/role/role.h"
#include "tree/node.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree::instance::database {

enum class DatabaseTab : std::uint8_t { Info, Sql, Space, Sessions, Plans, Profiling };

// Replaced as a whole by each good "db-info" reply. The sizes and ratios are
// the agent's formatted texts.
struct DatabaseStats {
    std::uint64_t owner = 0;  // role oid
    std::string db_size;
    std::optional<std::string> stats_age;
    std::optional<std::string> cache_eff;
    std::optional<std::string> commited;
    std::uint64_t conflicts = 0;
    std::uint64_t deadlocks = 0;
    std::string temp_files;
    bool operator==(const DatabaseStats&) const = default;
};

class Database : public Node {
public:
    explicit Database(NodeHeader&& header) : Node(std::move(header)) {}

    // The instance's cell, not the header's.
    const net::AddressCell& addr() const override { return own_addr; }

    // "db-info" for this oid to the instance's host, into `info_request`.
    void fetch() override;
    // The requests of the selected view.
    void refresh() override;
    // Takes the "db-info" reply and marks its state in the header row.
    void poll_panel() override;
    void show_side(Tree& tree, const info_rows::Language& lang) override;
    void show(Tree& tree, const info_rows::Language& lang) override;
    std::string debug_text() const override { return header().debug_text(); }

    DatabaseStats stats;
    std::vector<role::SpecialSettings> special_settings;
    // Names this database: the instance's host and port, user "velk".
    agent::ConnStr conn_str;
    plans::PlansState plans;
    space::DatabaseSpace space;
    sessions::SessionsState sessions;
    profiling::ProfilingTab profiling;
    std::optional<agent::PendingRequest> info_request;
    // Why the last status-200 "db-info" reply did not read; shown until the
    // next fetch.
    std::optional<std::string> info_error;
    RoleMapsLink role_maps;
    net::AddressCell own_addr = net::make_address();
    // A query handed over from the sessions view to the plans tab.
    sessions::ExplainCell explain_query = std::make_shared<std::optional<std::string>>();
    DatabaseTab tab = DatabaseTab::Info;
    // Made on the instance's cell when the database first comes; its
    // database name follows a rename.
    sql::SqlPanel sql{nullptr, own_addr};
};

// One "db-list" row or "db-info" output: identity, header, statistics and
// special settings; other keys are skipped.
json::Result<std::shared_ptr<Database>> read_database(const json::Value& value);

// The same object read into plain values, for the instance's list: a
// database node holds the states of all its views, so one is made only for
// a database the instance does not have yet.
struct DatabaseRow {
    NodeRow node;
    DatabaseStats stats;
    std::vector<role::SpecialSettings> special_settings;
};
json::Result<DatabaseRow> read_database_row(const json::Value& value);
// A node of the row, not yet bound to an instance.
std::shared_ptr<Database> make_database(DatabaseRow row);

// Binds the node's view states to its agent, address cell and connection
// block, as the instance does for a new database and after a rename.
void bind_view_states(Database& db);

// The "Databases" node of an instance; its children are the database nodes
// in reply order.
class DatabaseTotal : public Node {
public:
    explicit DatabaseTotal(NodeHeader&& header) : Node(std::move(header)) {}

    const net::AddressCell& addr() const override { return own_addr; }
    // Glyph and name only: the list polls and sends nothing of its own.
    void show_header(Tree& tree, const info_rows::Language& lang) override;
    // The databases table, then the space chart.
    void show(Tree& tree, const info_rows::Language& lang) override;

    DatabaseMapLink all_dbs;
    RoleMapsLink all_us;
    net::AddressCell own_addr = net::make_address();

    // The places among the children of those the database index holds: the
    // table's rows, found again only when the children or the index change.
    struct Listed {
        const void* children = nullptr;
        std::size_t count = 0;
        const DatabaseMap* map = nullptr;
        std::size_t map_size = 0;
        std::vector<std::uint32_t> rows;
    };
    Listed listed;
};

}  // namespace velk::tree::instance::database
