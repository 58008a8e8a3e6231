#pragma once
// Tables and what a table item carries: columns, constraints, foreign keys,
// references to the schema's indexes and triggers. Read from one element of
// the "schema-objects" reply's "tables"; the tree builder turns the lists
// into the table's folders and their nodes. GUI thread only.
#include "json/value.h"
#include "tree/instance/database/schemas/object_info.h"
#include "tree/node_header.h"
#include "ui/code_view.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::info_rows {
struct Language;
}

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance::database::schemas {

// A column of a table, or of a view (inside the view, not a node).
struct TableColumn {
    ObjectInfo info;
    std::string ty;  // "ty" or "type"; not text reads as empty
    bool not_null = false;
    std::optional<std::string> default_value;  // key required; null or not text: none
    // The default's code view, made when the panel first shows it.
    std::unique_ptr<ui::CodeView> default_view;

    static json::Result<TableColumn> deserialize(const json::Value& value);
};

struct Constraint {
    ObjectInfo info;
    std::string ty;  // "ty" or "type"; not text reads as empty
    std::vector<std::string> columns;

    static json::Result<Constraint> deserialize(const json::Value& value);
};

// The oid of one of the reply's indexes that belongs to the table: {"oid"}
// or [oid].
struct IndexOid {
    std::uint64_t oid = 0;

    static json::Result<IndexOid> deserialize(const json::Value& value);
};

// The referenced side of a foreign key: an object or [schema, table, columns].
struct Reference {
    std::string schema;
    std::string table;
    std::vector<std::string> columns;

    static json::Result<Reference> deserialize(const json::Value& value);
};

struct ForeignKey {
    ObjectInfo info;
    std::vector<std::string> columns;
    Reference references;

    static json::Result<ForeignKey> deserialize(const json::Value& value);
};

struct TriggerParsed {
    ObjectInfo info;
    std::string trigger_level;
    std::string events;
    std::string timing;
    std::uint64_t function_oid = 0;
    std::string trigger_definition;

    static json::Result<TriggerParsed> deserialize(const json::Value& value);
};

// A trigger node's record: the element as read and the routine node of the
// same reply that runs it (empty when the reply has none with that oid).
struct Trigger : TriggerParsed {
    Trigger() = default;
    Trigger(TriggerParsed&& parsed, NodeWeak function_node)
        : TriggerParsed(std::move(parsed)), function(std::move(function_node)) {}

    NodeWeak function;
    std::unique_ptr<ui::CodeView> definition_view;
};

// A table node's record: the sizes as the agent reports them.
struct Table {
    ObjectInfo info;
    std::uint64_t table_size = 0;
    std::uint64_t indexes_size = 0;
};

struct TableParsed {
    Table table;
    std::vector<TableColumn> columns;
    std::vector<Constraint> constraints;
    std::vector<ForeignKey> foreign_keys;
    std::vector<IndexOid> table_indexes;
    std::vector<TriggerParsed> triggers;

    static json::Result<TableParsed> deserialize(const json::Value& value);
};

// Panels. `self` is the node the record belongs to.
void show_object(Node& self, Table& table, Tree& tree, const info_rows::Language& lang);
void show_object(Node& self, TableColumn& column, Tree& tree, const info_rows::Language& lang);
void show_object(Node& self, Constraint& constraint, Tree& tree, const info_rows::Language& lang);
void show_object(Node& self, ForeignKey& key, Tree& tree, const info_rows::Language& lang);
void show_object(Node& self, Trigger& trigger, Tree& tree, const info_rows::Language& lang);

// Glyph, a blank, `name` (the current name, or as much of it as is shown),
// " [", the type, "]".
std::string object_label(const Node& self, std::string_view name, const TableColumn& column);

// The link text of a trigger's function: the routine node's current name
// while it lives, else the oid in decimal.
std::string function_text(const Trigger& trigger);

}  // namespace velk::tree::instance::database::schemas
