#pragma once
// The state of the "node-tree" request at the top of the root row's body.
#include "tree/tree.h"

namespace velk::tree::parse {

// Takes the reply when it is there (building the new tree at once), draws a
// spinner or the "err" icon with its hover text, and says whether the root's
// children rows follow in this frame. May replace the whole tree state: hold
// no reference into `tree` across the call.
bool get_tree(Tree& tree);

}  // namespace velk::tree::parse
