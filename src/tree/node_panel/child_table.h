#pragma once
// The plain parts of a node's child table: its identity text. GUI thread
// only.
#include "tree/node.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::tree::node_panel {

// "NodeId { oid: 5, parent_oid: 1, instance_oid: 0, ty: Host }": the table's
// identity, so that every node keeps column widths of its own.
std::string node_id_debug_text(const NodeId& id);
std::string_view node_type_variant(NodeType ty);

}  // namespace velk::tree::node_panel
