/*
 * Resolves a role oid to what the user sees. role_oid_shown decides between plain text and a link,
 * role_oid_label draws that decision, and role_oid_text makes a similar one for plain strings. The
 * weak link to the maps is locked for the length of one lookup.
 */
#include "tree/instance/role/role_oid.h"

#include "tree/instance/role/role.h"
#include "tree/tree.h"
#include "ui/labels.h"

#include <string>

namespace velk::tree::instance::role {

namespace {

// Users are searched before roles, so an oid in both maps gives the user's entry. A miss in both
// is null.
RoleRef find_role(const RoleMaps& maps, std::uint64_t oid) {
    if (auto u = maps.users.find(oid); u != maps.users.end()) return u->second;
    if (auto r = maps.roles.find(oid); r != maps.roles.end()) return r->second;
    return nullptr;
}

std::string oid_caption(std::uint64_t oid) { return "OID" + std::to_string(oid); }

}  // namespace

RoleOidShown role_oid_shown(std::uint64_t oid, OwnRole own, const RoleMapsLink& maps) {
    if (oid == 0) return {"public", nullptr};
    if (oid == own.oid) return {std::string(own.name), nullptr};
    const RoleMapsCell cell = maps.lock();
    if (!cell) return {oid_caption(oid), nullptr};
    // Braced initialisers run left to right, so the name is read before the reference is moved
    // away.
    if (RoleRef role = find_role(*cell, oid)) return {role->name(), std::move(role)};
    return {oid_caption(oid), nullptr};
}

void role_oid_label(std::uint64_t oid, OwnRole own, Tree& tree, const RoleMapsLink& maps) {
    RoleOidShown shown = role_oid_shown(oid, own, maps);
    if (!shown.role) {
        ui::text(shown.text);
        return;
    }
    if (ui::link_label(shown.text, static_cast<int>(oid))) tree.select_node(NodeWeak(shown.role));
}

std::string role_oid_text(std::uint64_t oid, OwnRole own, const RoleMapsLink& maps) {
    const RoleMapsCell cell = maps.lock();
    // Tested before 0 and the own oid, so without maps oid 0 gives "0" here but "public" in
    // role_oid_shown.
    if (!cell) return std::to_string(oid);
    if (oid == 0) return "public";
    if (oid == own.oid) return std::string(own.name);
    if (RoleRef role = find_role(*cell, oid)) return role->name();
    return std::to_string(oid);
}

}  // namespace velk::tree::instance::role
