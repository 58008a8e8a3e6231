#pragma once
// Views, with their definition and columns (kept inside the view, not
// nodes), and materialized views, which carry only the common part. Read
// from the "views" and "materialized_views" items of a "schema-objects"
// reply. GUI thread only.
#include "tree/instance/database/schemas/object_info.h"
#include "tree/instance/database/schemas/table.h"

#include <string>
#include <vector>

namespace velk::tree::instance::database::schemas {

struct View {
    ObjectInfo info;
    std::string definition;
    std::vector<TableColumn> columns;  // one column that does not read fails the view

    static json::Result<View> deserialize(const json::Value& value);
};

struct MaterializedView {
    ObjectInfo info;

    static json::Result<MaterializedView> deserialize(const json::Value& value);
};

void show_object(Node& self, View& view, Tree& tree, const info_rows::Language& lang);
void show_object(Node& self, MaterializedView& view, Tree& tree, const info_rows::Language& lang);

}  // namespace velk::tree::instance::database::schemas
