#pragma once
// A role oid as the operator reads it: "public" for 0, the own name for the
// own oid, the role's current name (a link that selects it in the panel)
// when the instance's indexes hold it, else the number. Used for owners,
// grantees and the roles of special settings. GUI thread only.
#include "tree/instance/maps.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::tree {
struct Tree;
}

namespace velk::tree::instance::role {

// The name and oid of the node whose panel shows the oid.
struct OwnRole {
    std::string_view name;
    std::uint64_t oid = 0;
};

// What `role_oid_label` draws: a plain text, or a link to `role`.
struct RoleOidShown {
    std::string text;
    RoleRef role;  // set for a link
};

RoleOidShown role_oid_shown(std::uint64_t oid, OwnRole own, const RoleMapsLink& maps);

// One widget: the label, or the link whose click selects the role node.
// An oid the indexes do not hold shows as "OID" and the number, so no role
// cell is ever blank.
void role_oid_label(std::uint64_t oid, OwnRole own, Tree& tree, const RoleMapsLink& maps);

// The text form, for tables that store, sort and filter names; without the
// indexes every oid is its number.
std::string role_oid_text(std::uint64_t oid, OwnRole own, const RoleMapsLink& maps);

}  // namespace velk::tree::instance::role
