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

// The instance's strong handle to one index, made empty when something first
// reaches for it: most instances of a large tree never load their lists, and
// each would otherwise pay an allocation and, when it goes, a cache miss.
// Every access hands out the same cell, so links taken from it see it as a
// plain shared cell would.
template <class T>
class LazyCell {
public:
    const std::shared_ptr<T>& cell() const {
        if (!cell_) cell_ = std::make_shared<T>();
        return cell_;
    }
    // The index if something has made it, else null; makes nothing.
    T* made() const { return cell_.get(); }

    T& operator*() const { return *cell(); }
    T* operator->() const { return cell().get(); }
    T* get() const { return cell().get(); }
    operator const std::shared_ptr<T>&() const { return cell(); }
    operator std::weak_ptr<T>() const { return cell(); }
    friend bool operator==(const LazyCell& cell, const std::shared_ptr<T>& other) { return cell.cell() == other; }

private:
    mutable std::shared_ptr<T> cell_;
};

}  // namespace velk::tree::instance
