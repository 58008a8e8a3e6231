#pragma once
// What the header buttons do to a node, apart from their drawing so that
// the frame and the tests run the same steps. GUI thread only.
#include "tree/node.h"

namespace velk::tree::node_panel {

// The refresh button: the node's own refresh, then every unsent edit goes:
// the header's edit copy, a host's record edit, and an update failure kept
// beside the edit. An update still awaited is not withdrawn.
void refresh_and_revert(Node& node);

// The edit button: starts editing from the stored record; while editing,
// sends the current name and comment ("node-tree-upd"), keeping the edit
// until a confirmed reply replaces it.
void edit_or_apply(Node& node);

}  // namespace velk::tree::node_panel

namespace velk::tree::node_panel {

// The first frame of a node's page after it was selected: the node's
// first-show requests, once, then the node counts as shown.
void run_first_show(Node& node);

}  // namespace velk::tree::node_panel
