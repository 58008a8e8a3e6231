/*
 * Answers the navigator's questions about a row from switches and constant tables, and keeps the
 * pending move as two optionals in the `Tree`. `toggle_move` fills both and `end_move` clears
 * both; `move_parent_for` reads them against the current node, and `shows_move_target` builds on
 * that. Nothing here draws or sends a request.
 */
#include "tree/navigator/rules.h"

#include "tree/group/group.h"
#include "tree/tree.h"

#include <fmt/format.h>

#include <array>
#include <iterator>

namespace velk::tree::navigator {

namespace {

// Static storage matters: `child_kinds` returns a span over these arrays, which must outlive the
// call. Their order is the menu's order.
constexpr std::array kGroupChildren{NodeType::Group, NodeType::Host, NodeType::Cluster};
constexpr std::array kHostChildren{NodeType::Instance};

// Indexed by the numeric value of `NodeType`, so the names must stay in the enum's order. A name
// left out at the end would read as empty text.
constexpr std::array<std::string_view, kNodeTypeCount> kVariantNames{
    "Unknown", "Root",     "Group", "Host",  "Cluster",          "Instance", "Database", "User",
    "Role",    "Schema",   "Folder", "DataType", "Index", "MaterializedView", "Routine", "Sequence",
    "Table",   "View",     "Column", "Constraint", "ForeignKey", "Trigger",
};

}  // namespace

// Not the same table as `child_kinds`: a cluster takes a moved host, while its menu offers only an
// instance. No row takes an instance.
bool accepts_move(NodeType row, NodeType current) {
    switch (row) {
        case NodeType::Root:
        case NodeType::Group:
            return current == NodeType::Group || current == NodeType::Host || current == NodeType::Cluster;
        case NodeType::Cluster: return current == NodeType::Host;
        default: return false;
    }
}

std::span<const NodeType> child_kinds(NodeType kind) {
    switch (kind) {
        case NodeType::Root:
        case NodeType::Group: return kGroupChildren;
        case NodeType::Host:
        case NodeType::Cluster: return kHostChildren;
        default: return {};
    }
}

std::string_view kind_text_key(NodeType kind) {
    switch (kind) {
        case NodeType::Root: return "root";
        case NodeType::Group: return "group";
        case NodeType::Host: return "host";
        case NodeType::Cluster: return "cluster";
        case NodeType::Instance: return "instance";
        default: return "unknown";
    }
}

std::string_view variant_name(NodeType kind) {
    const auto at = static_cast<std::size_t>(kind);
    return at < kVariantNames.size() ? kVariantNames[at] : "Unknown";
}

std::string row_key(const NodeId& id, std::string_view name) {
    return fmt::format("NodeId {{ oid: {}, parent_oid: {}, instance_oid: {}, ty: {} }}{}", id.oid, id.parent_oid,
                       id.instance_oid, variant_name(id.ty), name);
}

// The cut counts bytes, so it may split a UTF-8 character. A 3000-byte name gives its first 1024
// bytes, then "...3000"; an edit behind byte 1024 that keeps the length keeps the key.
std::string row_key_of(const NodeId& id, std::string_view name) {
    if (name.size() <= kRowKeyNameBytes) return row_key(id, name);
    std::string key = row_key(id, name.substr(0, kRowKeyNameBytes));
    fmt::format_to(std::back_inserter(key), "...{}", name.size());
    return key;
}

bool has_row_buttons(NodeType kind) {
    switch (kind) {
        case NodeType::Group:
        case NodeType::Host:
        case NodeType::Cluster:
        case NodeType::Instance: return true;
        default: return false;
    }
}

bool offers_delete(const Node& node) {
    switch (node.id().ty) {
        case NodeType::Instance: return true;
        case NodeType::Group:
            if (const auto* group = dynamic_cast<const group::Group*>(&node))
                return group->hosts.empty() && group->clusters.empty();
            // Reached when a node of kind Group is not a `group::Group` object; the visible list
            // then decides.
            return node.children().empty();
        case NodeType::Host:
        case NodeType::Cluster: return node.children().empty();
        default: return false;
    }
}

// With a move pending, both ids passed in are ignored, so picking another node takes a second
// call.
void toggle_move(Tree& tree, const NodeId& parent, const NodeId& moving) {
    if (tree.move_source) {
        end_move(tree);
        return;
    }
    tree.move_source = parent;
    tree.move_node = moving;
}

void end_move(Tree& tree) {
    tree.move_source.reset();
    tree.move_node.reset();
}

std::optional<NodeId> move_parent_for(const Tree& tree, const Node* current) {
    // An empty `move_node` compares unequal to every id, so it yields no parent either.
    if (!tree.move_source || !current || tree.move_node != current->id()) return std::nullopt;
    return tree.move_source;
}

bool shows_move_target(const Tree& tree, const Node& row, const Node* current, bool offers_target) {
    if (!offers_target || !tree.move_source || *tree.move_source == row.id() || !current) return false;
    return accepts_move(row.id().ty, current->id().ty) && move_parent_for(tree, current).has_value();
}

}  // namespace velk::tree::navigator
