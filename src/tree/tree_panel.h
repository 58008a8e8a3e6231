#pragma once
#include "info_rows/language.h"
#include "tree/tree.h"

namespace velk::tree {

// Navigator content of the left side panel.
void show_tree_panel(Tree& tree, const info_rows::Language& lang);
// Central panel: the page of the node at the history cursor.
void show_central_panel(Tree& tree, const info_rows::Language& lang);

}  // namespace velk::tree
