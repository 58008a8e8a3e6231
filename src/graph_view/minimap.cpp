/*
 * Fits the view and the node rectangles into one box, derives the map's scale from it, and
 * converts between graph points, map points and input on the map.
 */
#include "graph_view/minimap.h"

#include <cmath>

namespace velk::graph_view {

MinimapMeasure minimap_measure(Rect view, std::span<GraphNode* const> nodes) {
    MinimapMeasure m;
    Rect b = view;
    for (const GraphNode* node : nodes) {
        // fmin/fmax give way to the other operand when one is NaN
        b.min.x = std::fmin(b.min.x, node->rect.min.x);
        b.min.y = std::fmin(b.min.y, node->rect.min.y);
        b.max.x = std::fmax(b.max.x, node->rect.max.x);
        b.max.y = std::fmax(b.max.y, node->rect.max.y);
    }
    m.bounds = b;
    const float bw = b.width();
    const float bh = b.height();
    // A view of 800 by 600 in bounds of 1600 by 600 gives 0.25 * min(0.5, 1) = 0.125, a map of 200
    // by 75.
    m.scale = 0.25f * std::fmin(view.width() / std::fmax(std::abs(bw), 1.0f),
                                view.height() / std::fmax(std::abs(bh), 1.0f));
    const bool sticks_out = !(b == view);
    m.show = sticks_out && !(bw * m.scale < 1.0f) && !(bh * m.scale < 1.0f);
    return m;
}

Vec2 minimap_point(Vec2 p, Vec2 origin, const Rect& bounds, float scale) {
    return origin + (p - bounds.min) * scale;
}

Vec2 minimap_pan(Vec2 drag, std::optional<Vec2> pointer, Vec2 outline_centre, float scale, bool has_nodes) {
    // Movement wins over the held pointer: a drag of 4 at scale 0.125 moves the graph by -32.
    if (length(drag) > 0.0f) return drag * -1.0f / scale;
    if (has_nodes && pointer) return (outline_centre - *pointer) / scale;
    return {};
}

}  // namespace velk::graph_view
