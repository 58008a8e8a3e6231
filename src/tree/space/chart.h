#pragma once
// Drawing of the space chart: rows of proportional boxes for a node, its
// child nodes and their chunks, inside one scroll area that every chart
// shares (so its scroll position is kept by one fixed id).
#include "tree/node_header.h"
#include "tree/space/space_chunk.h"

namespace velk::tree::space {

// The chart of the node whose header is given, across the available width.
void space_chart_ui(const NodeHeader& header);
// The same frame around a free-standing chunk (the instance's tablespaces).
void space_chart_chunk_ui(const SpaceChunk& chunk);

}  // namespace velk::tree::space
