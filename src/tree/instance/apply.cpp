// Applying the instance's database and role lists. A DBA refreshes an
// instance often while working in a database's console or a role's
// privileges: nodes of the same oid are kept, so that state survives, and
// take the new row's values.
#include "agent/decode.h"
#include "json/reader.h"
#include "log/log.h"
#include "net/client.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/schemas/schemas_node.h"
#include "tree/instance/instance.h"
#include "tree/instance/oid_index.h"
#include "tree/instance/role/role.h"
#include "tree/instance/space/inst_space.h"
#include "tree/instance/space/space_tab.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace velk::tree::instance {

namespace {

constexpr std::string_view kTarget = "velk::tree::instance";
constexpr std::uint32_t kDarkRed = space::rgba(139, 0, 0);
constexpr std::uint32_t kRed = space::rgba(255, 0, 0);

using database::Database;
using database::DatabaseTotal;
using database::schemas::Schemas;
using role::Role;
using role::RolesTotal;

// The rows of a list reply ("output" an array, or null for none); the body
// must be text. `read` fills a default row in place; any failure fails the
// list, so a row left half read is dropped with it.
template <class Ref, class Read>
json::Result<std::vector<Ref>> decode_rows(const agent::PendingRequest& request, Read read) {
    const net::Reply* reply = const_cast<agent::PendingRequest&>(request).poll();
    if (!reply || !reply->has_value()) return std::vector<Ref>{};
    const auto& text = (*reply)->text;
    if (!text) return json::fail(std::string(agent::kNotUtf8));
    std::vector<Ref> rows;
    auto error = agent::decode_body(nullptr, agent::OnCode::OutputOnly, *text,
                                    [&](const json::Value& output) -> std::optional<json::Error> {
                                        if (output.is_null()) return std::nullopt;
                                        simdjson::dom::array array;
                                        if (output.get_array().get(array))
                                            return json::invalid_type(output, "a sequence");
                                        rows.reserve(array.size());
                                        for (json::Value row : array)
                                            if (auto error = read(row, rows.emplace_back())) return error;
                                        return std::nullopt;
                                    });
    if (error) return std::unexpected(std::move(*error));
    return rows;
}

// Whether row `i` is the last one with its oid: a repeated oid gives one
// node, the later row's. The server sends its lists in oid order, which is
// seen in one pass; any other order is sorted once, without a hashed node
// per row.
template <class Row>
std::vector<bool> last_of_oid(const std::vector<Row>& rows) {
    std::vector<bool> keep(rows.size(), true);
    bool ascending = true;
    for (std::size_t i = 1; i < rows.size() && ascending; ++i)
        ascending = rows[i - 1].node.id.oid < rows[i].node.id.oid;
    if (ascending) return keep;
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(rows[i].node.id.oid, i);
    std::ranges::sort(order);
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        if (order[k].first == order[k + 1].first) keep[order[k].second] = false;
    return keep;
}

// The instance's child of kind `ty` and type T, if it has one.
template <class T>
std::shared_ptr<T> child_of(const Instance& inst, NodeType ty) {
    for (const NodeRef& child : inst.header().children)
        if (child->id().ty == ty)
            if (auto typed = std::dynamic_pointer_cast<T>(child)) return typed;
    return nullptr;
}

// The kept node takes the row's descriptive record; an edit in progress stays.
void take_record(Node& kept, NodeRow& row) {
    kept.header_mut().info.stored_mut() = std::move(row.info);
}

// Points `link` at `cell` unless it does already: a big list applied again
// finds every link in place and spares two reference count changes each.
void link_to(DatabaseMapLink& link, const DatabaseMapCell& cell) {
    if (link.owner_before(cell) || cell.owner_before(link)) link = cell;
}

std::string lowest_db_name(const DatabaseMap& map) { return map.empty() ? std::string() : map.begin()->second->name(); }

std::string lowest_user_name(const RoleMaps& maps) {
    return maps.users.empty() ? std::string() : maps.users.begin()->second->name();
}

template <class Map>
bool names(const Map& map, const std::string& name) {
    for (const auto& [oid, node] : map)
        if (node && node->name() == name) return true;
    return false;
}

// A console's choice survives a list applied again: the operator picked it in
// the chooser and the next query must go where they said. Only a name the
// list no longer holds (or none yet) falls back to the lowest-oid one.
void keep_or_fill(std::string& chosen, bool still_listed, std::string fallback) {
    if (chosen.empty() || !still_listed) chosen = std::move(fallback);
}

NodeHeader group_header(const Instance& inst, NodeId id, std::string name) {
    return NodeHeader(id, std::move(name), "", inst.own_addr, inst.header().agent);
}

void complete_database(Instance& inst, Database& db) {
    const std::uint64_t owner = inst.oid();
    NodeHeader& h = db.header_mut();
    h.node_id = NodeId{db.oid(), owner, owner, NodeType::Database};
    h.agent = inst.header().agent;
    h.space_chunk.color = kRed;
    db.own_addr = inst.own_addr;
    db.role_maps = inst.role_maps;
    db.conn_str = agent::ConnStr::from_address(inst.own_addr, db.name());
    db.sql = sql::SqlPanel(h.agent, inst.own_addr, db.name(), lowest_user_name(*inst.role_maps));
    db.sql.users = inst.role_maps;
    auto schemas = std::make_shared<Schemas>(
        NodeHeader(NodeId{db.oid(), db.oid(), owner, NodeType::Schema}, "Schemas", "", inst.own_addr, h.agent),
        db.name());
    schemas->header_mut().space_chunk.color = kDarkRed;
    h.children.clear();
    h.children.push_back(std::move(schemas));
    database::bind_view_states(db);
}

// A kept database after a rename: everything that names it follows.
void rename_database(Database& db) {
    db.conn_str = agent::ConnStr::from_address(db.own_addr, db.name());
    db.sql.database = db.name();
    database::bind_view_states(db);
    for (const NodeRef& child : db.header().children)
        if (auto* schemas = dynamic_cast<Schemas*>(child.get())) schemas->db_name = db.name();
}

void complete_role(Instance& inst, Role& r, const std::string& db_name) {
    const std::uint64_t owner = inst.oid();
    NodeHeader& h = r.header_mut();
    h.node_id = NodeId{r.oid(), owner, owner, r.can_login ? NodeType::User : NodeType::Role};
    h.agent = inst.header().agent;
    h.addr = inst.own_addr;
    r.all_dbs = inst.db_map;
    r.all_users_and_roles = inst.role_maps;
    // A freshly read row: its privileges state is still the default one.
    role::RolePrivileges& p = r.role_privileges;
    p.rolename = r.name();
    p.role_name = r.name();
    p.dbname = db_name;
    p.role_oid = r.oid();
    p.selected_oid = r.oid();
    p.agent = h.agent;
    p.addr = inst.own_addr;
    p.all_dbs = inst.db_map;
    p.all_users_and_roles = inst.role_maps;
}

// Drops the children of kind database (or, without `database_kind`, of every
// other kind) except the kept groups.
void drop_children(Instance& inst, const std::vector<const Node*>& kept, bool database_kind) {
    std::erase_if(inst.header_mut().children, [&](const NodeRef& child) {
        if (std::ranges::find(kept, child.get()) != kept.end()) return false;
        return (child->id().ty == NodeType::Database) == database_kind;
    });
}

// A role node in its map. The node's address is held apart so that a kept
// membership is recognised without reading the map's entry, which lies
// somewhere else in memory for each of thousands of roles.
struct Placed {
    const Node* node = nullptr;
    const RoleRef* ref = nullptr;
    explicit operator bool() const { return node != nullptr; }
};

std::optional<json::Error> fail(std::string_view label, json::Error error) {
    log::error(kTarget, "{}{}", label, error.text);
    return error;
}

}  // namespace

std::optional<json::Error> apply_db_list(Instance& inst) {
    constexpr std::string_view kLabel = "DataBases parse error: ";
    if (!inst.db_request) return std::nullopt;
    // Two thousand databases are few: each is read aside and moved in.
    auto rows = decode_rows<database::DatabaseRow>(
        *inst.db_request, [](const json::Value& value, database::DatabaseRow& row) -> std::optional<json::Error> {
            auto read = database::read_database_row(value);
            if (!read) return std::move(read.error());
            row = std::move(*read);
            return std::nullopt;
        });
    if (!rows) return fail(kLabel, std::move(rows.error()));

    const std::uint64_t owner = inst.oid();
    std::shared_ptr<DatabaseTotal> total = child_of<DatabaseTotal>(inst, NodeType::Database);
    const bool new_total = !total;
    if (new_total) {
        total = std::make_shared<DatabaseTotal>(group_header(inst, NodeId{0, owner, owner, NodeType::Database}, "Databases"));
        total->header_mut().space_chunk.color = kDarkRed;
    }
    total->all_dbs = inst.db_map;
    total->all_us = inst.role_maps;

    DatabaseMap old;
    old.swap(*inst.db_map);
    DatabaseMap& map = *inst.db_map;
    NodeList children;
    children.reserve(rows->size());
    const std::vector<bool> keep = last_of_oid(*rows);
    for (std::size_t i = 0; i < rows->size(); ++i) {
        if (!keep[i]) continue;
        database::DatabaseRow& row = (*rows)[i];
        const std::uint64_t oid = row.node.id.oid;
        // As with roles: rows come in oid order, so a kept database is the
        // first entry left in the old map, and its entry moves as it is.
        DatabaseMap::node_type entry;
        if (auto found = !old.empty() && old.begin()->first == oid ? old.begin() : old.find(oid);
            found != old.end())
            entry = old.extract(found);
        DatabaseRef node = entry ? entry.mapped() : nullptr;
        if (node) {
            const std::string before = node->name();
            take_record(*node, row.node);
            node->stats = std::move(row.stats);
            node->special_settings = std::move(row.special_settings);
            node->header_mut().agent = inst.header().agent;
            node->own_addr = inst.own_addr;
            node->role_maps = inst.role_maps;
            // A renamed database, or one whose instance moved: every block
            // that names it follows, so no request names what is gone.
            if (node->name() != before || !node->conn_str.is_from_address(node->own_addr, node->name()))
                rename_database(*node);
        } else {
            node = database::make_database(std::move(row));
            complete_database(inst, *node);
        }
        children.push_back(node);
        if (entry)
            map.insert(map.end(), std::move(entry));
        else
            map.insert_or_assign(map.end(), oid, std::move(node));
    }
    total->header_mut().children.swap(children);
    children.clear();
    old.clear();

    // Roles that knew no database yet take the lowest-oid one now.
    const std::string lowest = lowest_db_name(map);
    for (auto* roles : {&inst.role_maps->users, &inst.role_maps->roles}) {
        for (auto& [oid, r] : *roles) {
            link_to(r->all_dbs, inst.db_map);
            link_to(r->role_privileges.all_dbs, inst.db_map);
            if (r->role_privileges.dbname.empty()) r->role_privileges.dbname = lowest;
        }
    }
    inst.cache->databases = inst.db_map;
    keep_or_fill(inst.sql->database, names(map, inst.sql->database), lowest);
    inst.sql->databases = inst.db_map;

    drop_children(inst, {total.get()}, true);
    if (new_total) inst.add_child(total);
    inst.db_request.reset();
    // The sizes, the bloat lists and the freezing figures follow the list
    // they belong to. An overview that came before any database was known
    // is applied now, with them, before the fresh one replaces it.
    apply_inst_space(inst, inst.repaint_ctx());
    const net::Burst burst;
    request_inst_space(inst, space_conn_str(inst));
    request_all_bloat_lists(inst);
    request_frozen_settings(inst, space_conn_str(inst));
    if (const auto repaint = inst.repaint_ctx()) repaint->request_repaint();
    return std::nullopt;
}

std::optional<json::Error> apply_role_list(Instance& inst) {
    constexpr std::string_view kLabel = "Users and roles parse error: ";
    if (!inst.role_request) return std::nullopt;
    const std::string lowest = lowest_db_name(*inst.db_map);
    auto rows = decode_rows<role::RoleRow>(*inst.role_request, role::read_role_row_into);
    if (!rows) return fail(kLabel, std::move(rows.error()));

    const std::uint64_t owner = inst.oid();
    std::shared_ptr<RolesTotal> users = child_of<RolesTotal>(inst, NodeType::User);
    std::shared_ptr<RolesTotal> roles = child_of<RolesTotal>(inst, NodeType::Role);
    const bool new_users = !users, new_roles = !roles;
    if (new_users) {
        users = std::make_shared<RolesTotal>(group_header(inst, NodeId{owner, owner, owner, NodeType::User}, "Users"));
        users->header_mut().space_chunk.visible = false;
    }
    if (new_roles) {
        roles = std::make_shared<RolesTotal>(group_header(inst, NodeId{owner, owner, owner, NodeType::Role}, "Roles"));
        roles->header_mut().space_chunk.visible = false;
    }

    RoleMaps old;
    std::swap(old, *inst.role_maps);
    RoleMaps& maps = *inst.role_maps;
    NodeList user_children, role_children;
    const std::vector<bool> keep = last_of_oid(*rows);
    // Every role placed in the maps, for the memberships below. An oid is
    // in one map only, so a lookup finds what a search of `users`, then of
    // `roles`, finds.
    OidIndex<Placed> by_oid(rows->size());
    // The same roles as the maps now hold, in one block: the memberships
    // below walk them without visiting each map entry.
    std::vector<Role*> placed_roles;
    placed_roles.reserve(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        if (!keep[i]) continue;
        role::RoleRow& row = (*rows)[i];
        const std::uint64_t oid = row.node.id.oid;
        // A kept role's map entry moves to its new map as it is: a big list
        // applied again frees and makes no entry.
        // Rows come in oid order, as the maps are: a kept role is then the
        // first entry left in its old map, and goes last into its new one.
        std::map<std::uint64_t, RoleRef>::node_type entry;
        for (auto* was : {&old.users, &old.roles}) {
            auto found = !was->empty() && was->begin()->first == oid ? was->begin() : was->find(oid);
            if (found != was->end()) {
                entry = was->extract(found);
                break;
            }
        }
        RoleRef node = entry ? entry.mapped() : nullptr;
        if (node) {
            // Renamed when the shown name changes: an edit in progress is
            // shown, and stays, so only a stored name that differs counts.
            // Compared before the record moves, which spares a copy of
            // every kept role's name.
            const EditCopy<HeaderInfo>& info = node->header().info;
            const bool renamed = !info.is_editing() && info.stored().name != row.node.info.name;
            take_record(*node, row.node);
            role::take_role_fields(*node, row);
            node->header_mut().node_id.ty = node->can_login ? NodeType::User : NodeType::Role;
            if (renamed) {
                role::RolePrivileges& p = node->role_privileges;
                p.role_name = node->name();
                if (p.selected_oid == oid) p.rolename = node->name();
            }
        } else {
            node = role::make_role(std::move(row));
            complete_role(inst, *node, lowest);
        }
        auto& to = node->can_login ? maps.users : maps.roles;
        const auto placed = entry ? to.insert(to.end(), std::move(entry)) : to.insert_or_assign(to.end(), oid, node);
        by_oid.add(oid, Placed{placed->second.get(), &placed->second});
        placed_roles.push_back(placed->second.get());
        (node->can_login ? user_children : role_children).push_back(std::move(node));
    }
    // Roles that are gone may still list each other.
    for (auto* gone : {&old.users, &old.roles})
        for (auto& [oid, r] : *gone)
            r->header_mut().children.clear();

    // Each role's memberships depend on its own list and the index alone,
    // so the order of this walk does not matter.
    for (Role* r : placed_roles) {
        // A kept role mostly keeps its memberships: its list is checked in
        // place and made again only where it differs, which saves a
        // reference count change for each membership.
        NodeList& members = r->header_mut().children;
        std::size_t same = 0;
        bool differs = false;
        for (const std::uint64_t of : r->member_of) {
            const Placed found = by_oid.find(of);
            if (!found) continue;
            if (same < members.size() && members[same].get() == found.node) {
                ++same;
                continue;
            }
            differs = true;
            break;
        }
        if (!differs && same == members.size()) continue;
        members.clear();
        members.reserve(r->member_of.size());
        for (const std::uint64_t of : r->member_of)
            if (const Placed found = by_oid.find(of)) members.push_back(*found.ref);
    }
    users->header_mut().children.swap(user_children);
    roles->header_mut().children.swap(role_children);

    keep_or_fill(inst.sql->user, names(maps.users, inst.sql->user), lowest_user_name(maps));
    inst.sql->users = inst.role_maps;
    // Both polls apply the databases before the roles, and kept database
    // nodes are never made again: consoles that knew no user yet take the
    // lowest-oid login role now; one the operator chose stays.
    for (auto& [oid, db] : *inst.db_map)
        if (db && db->sql.user.empty()) db->sql.user = inst.sql->user;
    drop_children(inst, {users.get(), roles.get()}, false);
    if (new_users) inst.add_child(users);
    if (new_roles) inst.add_child(roles);
    inst.role_request.reset();
    if (const auto repaint = inst.repaint_ctx()) repaint->request_repaint();
    return std::nullopt;
}

}  // namespace velk::tree::instance
