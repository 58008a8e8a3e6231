#include "tree/instance/database/database.h"

#include "json/reader.h"

namespace velk::tree::instance::database {

json::Result<std::shared_ptr<Database>> read_database(const json::Value& value) {
    if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct Database"));
    auto header = read_node_id_and_info(value);
    if (!header) return std::unexpected(header.error());
    return std::make_shared<Database>(std::move(*header));
}

}  // namespace velk::tree::instance::database
