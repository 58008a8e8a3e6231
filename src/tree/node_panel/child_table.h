#pragma once
// The plain parts of a node's child table: its identity text and the cache
// of its measured column widths. GUI thread only.
#include "tree/node.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::tree::node_panel {

// "NodeId { oid: 5, parent_oid: 1, instance_oid: 0, ty: Host }": the table's
// identity, so that every node keeps column widths of its own.
std::string node_id_debug_text(const NodeId& id);
std::string_view node_type_variant(NodeType ty);

// The widest label and OID of a child list, measured once per list: the
// table lays out only its visible rows, yet starts its columns at the width
// of the widest cell as if every row had been laid out.
struct ChildWidths {
    const void* list = nullptr;  // the list measured
    std::size_t count = 0;
    float font_size = 0;
    float label = 0;       // the widest label of at most 64 characters
    float long_label = 0;  // the widest longer one, which the fit gives only its share
    float oid = 0;

    bool matches(const NodeList& children, float font) const {
        return list == children.data() && count == children.size() && font_size == font;
    }
};

}  // namespace velk::tree::node_panel
