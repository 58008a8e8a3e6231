#pragma once
// The navigator's decisions that need no drawing: which kinds a row takes as
// move targets, which children it offers to create, when it offers deletion,
// the key text of a row, and the pending move as the rows see it. Plain
// functions over the tree model; GUI thread only where a `Tree` is involved.
#include "tree/node.h"
#include "tree/node_id.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velk::tree {
struct Tree;
}

namespace velk::tree::navigator {

// Whether a row of kind `row` may take the current node of kind `current`
// as a new child.
bool accepts_move(NodeType row, NodeType current);

// The kinds the add-child menu offers, top to bottom; empty for kinds that
// get no menu.
std::span<const NodeType> child_kinds(NodeType kind);

// Caption key of a kind in the add-child menu.
std::string_view kind_text_key(NodeType kind);

// The variant name of a kind as the row key writes it ("DataType").
std::string_view variant_name(NodeType kind);

// "NodeId { oid: 5, parent_oid: 1, instance_oid: 0, ty: Host }db1": the
// identity and the shown name, so an edited name gives the row a fresh key.
std::string row_key(const NodeId& id, std::string_view name);

// The key a row is drawn under, every frame: `row_key` of the name's first
// `kRowKeyNameBytes`, and for a longer name its length after them, so a name
// of megabytes is neither copied nor hashed whole each frame while most
// edits of it still give a fresh key. The same as `row_key` for a name that
// short.
inline constexpr std::size_t kRowKeyNameBytes = 1024;
std::string row_key_of(const NodeId& id, std::string_view name);

// Whether the selected row of a node of `kind` has row buttons at all (and
// so a context menu): groups, hosts and clusters, and instances.
bool has_row_buttons(NodeType kind);

// Whether the selected row of `node` carries the delete confirmation. A group
// qualifies only when it holds neither hosts nor clusters: the view shows one
// list, and a delete must never take away children the operator cannot see.
bool offers_delete(const Node& node);

// Starts a move of `moving`, which stands under `parent`, or ends the pending
// move when there is one (whichever row started it).
void toggle_move(Tree& tree, const NodeId& parent, const NodeId& moving);
void end_move(Tree& tree);

// The old parent of the pending move, when there is one and the current node
// is still the node that was picked. After the history cursor moved to
// another node, the stored parent is not that node's parent, so no target is
// offered until the operator goes back to it or the move ends.
std::optional<NodeId> move_parent_for(const Tree& tree, const Node* current);

// Whether the row of `row` shows a move button now: it may offer itself, a
// valid move is pending, it is not the old parent, and it takes the current
// node's kind. The root's line uses this too (with `offers_target` true).
bool shows_move_target(const Tree& tree, const Node& row, const Node* current, bool offers_target);

}  // namespace velk::tree::navigator
