// The navigator's row drawing of every node: defaults until the rows land.
#include "tree/node.h"

namespace velk::tree {

RowFlags Node::show_row(const NodeId&, Tree&, const NodeWeak&, bool, const info_rows::Language&) const { return 0; }
void Node::show_children(Tree&, const info_rows::Language&) const {}
void Node::show_add_dialog(Tree&, const info_rows::Language&) {}
void Node::show_delete_dialog(const NodeId&, const info_rows::Language&) const {}
void Node::show_row_buttons(const NodeId&, Tree&, const info_rows::Language&) {}

}  // namespace velk::tree
