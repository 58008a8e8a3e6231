#pragma once
// Where the space chart's boxes go: a node's box across the given width, its
// child nodes and then its sub-chunks one row lower, each as wide as its share
// of its parent's bytes. Computed in plain arithmetic so the drawing only
// emits what this lays out. GUI thread only (it reads the nodes' headers).
#include "tree/node_header.h"
#include "tree/space/space_chunk.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velk::tree::space {

inline constexpr float kRowHeight = 100.0f;

struct ChartBox {
    float x = 0, y = 0, width = 0;  // the cell; its height is one row
    std::uint64_t total = 0;
    std::string_view caption;  // points into the node or chunk, valid while they are unchanged
    std::uint32_t color = kWhite;
};

struct ChartLayout {
    std::vector<ChartBox> boxes;  // only boxes wider than one pixel
    float lowest = 0;             // bottom of the lowest chunk row
};

// A box's colours as ImGui takes them (straight alpha, IM_COL32 order), from
// the chunk's premultiplied colour: the fill at a tenth of every byte, the
// outline made opaque.
std::uint32_t box_fill_colour(std::uint32_t premultiplied);
std::uint32_t box_outline_colour(std::uint32_t premultiplied);

// A box's width: its share of the parent width, a parent total of 0 counting as 1.
float box_width(std::uint64_t total, std::uint64_t parent_total, float parent_width);

// The whole chart of a node, its first box at (x, y) across `width`.
ChartLayout layout_node_chart(const NodeHeader& header, float x, float y, float width);
// The chart of a free-standing chunk (the instance's tablespaces).
ChartLayout layout_chunk_chart(const SpaceChunk& chunk, float x, float y, float width);

}  // namespace velk::tree::space
