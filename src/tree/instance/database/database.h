#pragma once
// A database of an instance: the record of a "db-list" row and the tree node
// under the instance's "Databases", with its one child "Schemas". This is
// the part the instance needs when it applies its database list; the
// database's own views and requests join it later. GUI thread only.
#include "agent/conn_str.h"
#include "json/value.h"
#include "sql/sql_panel.h"
#include "tree/instance/maps.h"
#include "tree/node.h"

#include <cstdint>
#include <memory>

namespace velk::tree::instance::database {

enum class DatabaseTab : std::uint8_t { Info, Sql, Space, Sessions, Plans, Profiling };

class Database : public Node {
public:
    explicit Database(NodeHeader&& header) : Node(std::move(header)) {}

    // The instance's cell, not the header's.
    const net::AddressCell& addr() const override { return own_addr; }

    // Names this database: the instance's host and port, user "velk".
    agent::ConnStr conn_str;
    RoleMapsLink role_maps;
    net::AddressCell own_addr = net::make_address();
    DatabaseTab tab = DatabaseTab::Info;
    // Made on the instance's cell when the database first comes; its
    // database name follows a rename.
    sql::SqlPanel sql{nullptr, own_addr};
};

// One row: the identity and header keys; the others are skipped for now.
json::Result<std::shared_ptr<Database>> read_database(const json::Value& value);

// The "Databases" node of an instance; its children are the database nodes
// in reply order.
class DatabaseTotal : public Node {
public:
    explicit DatabaseTotal(NodeHeader&& header) : Node(std::move(header)) {}

    const net::AddressCell& addr() const override { return own_addr; }

    DatabaseMapLink all_dbs;
    RoleMapsLink all_us;
    net::AddressCell own_addr = net::make_address();
};

}  // namespace velk::tree::instance::database
