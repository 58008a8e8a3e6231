#pragma once
// The instance's indexes of the database and role nodes it made, by oid. The
// instance holds the only strong handles to the cells; the "Databases" node,
// the database and role nodes and the consoles borrow them weakly and find
// them gone once the instance is. GUI thread only.
#include <cstdint>
#include <map>
#include <memory>

namespace velk::tree::instance::database {
class Database;
}
namespace velk::tree::instance::role {
class Role;
}

namespace velk::tree::instance {

using DatabaseRef = std::shared_ptr<database::Database>;
using RoleRef = std::shared_ptr<role::Role>;

using DatabaseMap = std::map<std::uint64_t, DatabaseRef>;

struct RoleMaps {
    std::map<std::uint64_t, RoleRef> users;  // roles that can log in
    std::map<std::uint64_t, RoleRef> roles;  // all others
};

using DatabaseMapCell = std::shared_ptr<DatabaseMap>;
using DatabaseMapLink = std::weak_ptr<DatabaseMap>;
using RoleMapsCell = std::shared_ptr<RoleMaps>;
using RoleMapsLink = std::weak_ptr<RoleMaps>;

}  // namespace velk::tree::instance
