#pragma once
// The two passes of the layered tree layout and the depth bands, exposed for
// tests; `GraphView::layout` runs them. Pure model code, GUI thread only.
#include "graph_view/graph_view.h"

#include <cstdint>
#include <set>

namespace velk::graph_view {

// A node's size across the depth axis (used for breadth) and along it (its
// extent in the depth bands), for the given direction.
float size_across(const GraphNode& node, Direction direction);
float extent_along(const GraphNode& node, Direction direction);

// Room every subtree below `node` takes across the depth axis: (`leaves`,
// `breadth`). A parent gets at least its own size plus spacing. Links back to
// a node on the current path are not followed; nodes in `visited` keep what
// they have.
void layout_subtree_breadth(GraphNode& node, Direction direction, std::set<std::uint64_t>& visited);

// Gives every node below `node` its `depth` and its slot `offset`, starting at
// `node.offset`; children go fewest leaves first and are centred in their
// parent's slot. Gathers the largest extent per depth into the view.
void layout_place_subtree(GraphNode& node, Direction direction, GraphView& view, std::set<std::uint64_t>& visited);

// Rebuilds the view's `depth_table` from its `depth_extents`: three heading
// rows between bands.
void depth_offsets(GraphView& view, float heading_height);

}  // namespace velk::graph_view
