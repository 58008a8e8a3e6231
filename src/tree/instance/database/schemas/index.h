#pragma once
// Indexes and routines, read from the "indexes" and "routines" items of a
// "schema-objects" reply; a routine shows its definition in a SQL code
// view. GUI thread only.
#include "tree/instance/database/schemas/object_info.h"
#include "tree/node_header.h"
#include "ui/code_view.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velk::info_rows {
struct Language;
}

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance::database::schemas {

struct Index {
    ObjectInfo info;
    std::string ty;  // "ty" or "type"; not text reads as empty
    std::vector<std::string> columns;
    std::uint64_t index_size = 0;

    static json::Result<Index> deserialize(const json::Value& value);
};

struct Routine {
    ObjectInfo info;
    std::string ty;          // "ty" or "routine_type"; not text reads as empty
    std::string return_ty;   // "return_ty" or "return_type"; not text reads as empty
    std::string definition;  // "definition" or "routine_definition"
    // Made when the panel first shows the definition: a long text is laid
    // out once, not every frame.
    std::unique_ptr<ui::CodeView> definition_view;

    static json::Result<Routine> deserialize(const json::Value& value);
};

void show_object(Node& self, Index& index, Tree& tree, const info_rows::Language& lang);
void show_object(Node& self, Routine& routine, Tree& tree, const info_rows::Language& lang);

}  // namespace velk::tree::instance::database::schemas
