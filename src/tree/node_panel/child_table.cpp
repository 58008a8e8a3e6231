/*
 * Renders a node identity as text, kind included, from a list of variant names kept apart from the
 * JSON ones.
 */
#include "tree/node_panel/child_table.h"

#include <fmt/format.h>

#include <array>

namespace velk::tree::node_panel {

std::string_view node_type_variant(NodeType ty) {
    // Indexed by the enum's value, so the order must follow NodeType; a value past the end gives
    // "Unknown".
    static constexpr std::array<std::string_view, kNodeTypeCount> kVariants{
        "Unknown", "Root",  "Group",            "Host",    "Cluster",  "Instance", "Database", "User",
        "Role",    "Schema", "Folder",          "DataType", "Index",    "MaterializedView", "Routine",
        "Sequence", "Table", "View",            "Column",  "Constraint", "ForeignKey", "Trigger"};
    const auto at = static_cast<std::size_t>(ty);
    return at < kVariants.size() ? kVariants[at] : std::string_view("Unknown");
}

std::string node_id_debug_text(const NodeId& id) {
    // Doubled braces print as single ones. The fields are those equality compares, so different
    // valid identities give different texts.
    return fmt::format("NodeId {{ oid: {}, parent_oid: {}, instance_oid: {}, ty: {} }}", id.oid, id.parent_oid,
                       id.instance_oid, node_type_variant(id.ty));
}

}  // namespace velk::tree::node_panel
