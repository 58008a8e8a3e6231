/*
 * Lays the chart out by recursion from the top: a level places its own box, then walks its
 * children from the left edge, giving each a slot in proportion to its total. Node levels place
 * child nodes first and continue with the sub-chunks from the same running offset. Boxes come out
 * parent before child, and totals are read as they stand, so sizes must be summed beforehand.
 */
#include "tree/space/chart_layout.h"

#include "graph_view/geometry.h"
#include "tree/node.h"

#include <algorithm>
#include <cmath>

namespace velk::tree::space {

namespace {

// Trees are shallow, but a chart must not exhaust the stack on a cycle or a
// freak depth; rows this deep are far below any screen anyway.
constexpr int kMaxDepth = 256;

float share(std::uint64_t part, std::uint64_t whole, float width) {
    if (whole == 0) return 0.0f;
    return static_cast<float>(part) / static_cast<float>(whole) * width;
}

void add_box(ChartLayout& out, std::uint64_t total, std::string_view caption, std::uint32_t color,
             std::uint64_t parent_total, float x, float y, float parent_width, float& width) {
    width = box_width(total, parent_total, parent_width);
    // Tests the width that float can represent at this x, so a sliver lost to rounding far to the
    // right is dropped too. The caller still gets the width, since its children are laid out
    // within it.
    if ((x + width) - x <= 1.0f) return;
    out.boxes.push_back(ChartBox{x, y, width, total, caption, color});
}

void chunk_level(const SpaceChunk& chunk, ChartLayout& out, std::uint64_t parent_total, float x, float y,
                 float parent_width, int depth) {
    if (!chunk.visible || depth > kMaxDepth) return;
    float w = 0;
    add_box(out, chunk.total(), chunk.name, chunk.color, parent_total, x, y, parent_width, w);
    const float below = y + kRowHeight;
    // Counted even when the box was too narrow to keep.
    out.lowest = std::isnan(out.lowest) ? below : std::max(out.lowest, below);
    const std::uint64_t t = chunk.total();
    float c = x;
    for (const SpaceChunk& sub : chunk.children) {
        chunk_level(sub, out, t, c, below, w, depth + 1);
        // Moves on even past an invisible sub-chunk, which leaves its slot empty. With size 25,
        // sub-totals 50 and 25 and w 400, the slots are 200 and 100 wide and the last 100 stays
        // free for the chunk's own bytes.
        c += share(sub.total(), t, w);
    }
}

void node_level(const NodeHeader& header, ChartLayout& out, std::uint64_t parent_total, float x, float y,
                float parent_width, int depth) {
    const SpaceChunk& chunk = header.space_chunk;
    if (!chunk.visible || depth > kMaxDepth) return;
    float w = 0;
    add_box(out, chunk.total(), header.info.current().name, chunk.color, parent_total, x, y, parent_width, w);
    const std::uint64_t t = chunk.total();
    const float below = y + kRowHeight;
    float c = x;
    for (const NodeRef& child : header.children) {
        const NodeHeader& h = child->header();
        node_level(h, out, t, c, below, w, depth + 1);
        c += share(h.space_chunk.total(), t, w);
    }
    for (const SpaceChunk& sub : chunk.children) {
        chunk_level(sub, out, t, c, below, w, depth + 1);
        c += share(sub.total(), t, w);
    }
}

graph_view::Rgba unpack(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
            static_cast<std::uint8_t>(c >> 24)};
}

}  // namespace

std::uint32_t box_fill_colour(std::uint32_t premultiplied) {
    // Scaling the premultiplied bytes first lowers the opacity but keeps the hue: opaque white
    // becomes white at about a tenth of full alpha.
    const graph_view::Rgba u = graph_view::unpremultiply(graph_view::scale_bytes(unpack(premultiplied), 0.1f));
    return rgba(u.r, u.g, u.b, u.a);
}

std::uint32_t box_outline_colour(std::uint32_t premultiplied) {
    const graph_view::Rgba u = graph_view::unpremultiply(unpack(premultiplied));
    return rgba(u.r, u.g, u.b, 255);
}

float box_width(std::uint64_t total, std::uint64_t parent_total, float parent_width) {
    return parent_width * (static_cast<float>(total) / static_cast<float>(std::max<std::uint64_t>(parent_total, 1)));
}

ChartLayout layout_node_chart(const NodeHeader& header, float x, float y, float width) {
    ChartLayout out;
    out.lowest = y;
    // Passing its own total as the parent's makes the first box fill the width; a total of 0 gives
    // width 0 and no box.
    node_level(header, out, header.space_chunk.total(), x, y, width, 0);
    return out;
}

ChartLayout layout_chunk_chart(const SpaceChunk& chunk, float x, float y, float width) {
    ChartLayout out;
    out.lowest = y;
    chunk_level(chunk, out, chunk.total(), x, y, width, 0);
    return out;
}

}  // namespace velk::tree::space
