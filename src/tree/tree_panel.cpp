#include "tree/tree_panel.h"

#include <imgui.h>

namespace velk::tree {

void show_tree_panel(Tree&, const info_rows::Language&) {}
void show_central_panel(Tree&, const info_rows::Language&) {}

}  // namespace velk::tree
