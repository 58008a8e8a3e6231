// The panel frame shared by every node: defaults until the frame lands.
#include "tree/node.h"

namespace velk::tree {

void NodeView::show(Tree&, const info_rows::Language&) {}
void NodeView::show_side(Tree&, const info_rows::Language&) {}
void Node::show_panel(Tree&, const info_rows::Language&) {}
void Node::show_header(Tree&, const info_rows::Language&) {}
void Node::show_table(Tree&, const info_rows::Language&) {}

}  // namespace velk::tree
