/*
 * Reads the common keys alone, by calling `read_item` with no fields of a kind's own.
 */
#include "tree/instance/database/schemas/object_info.h"

namespace velk::tree::instance::database::schemas {

json::Result<ObjectInfo> ObjectInfo::deserialize(const json::Value& value) {
    ObjectInfo info;
    if (auto e = read_item(value, info)) return std::unexpected(std::move(*e));
    return info;
}

}  // namespace velk::tree::instance::database::schemas
