#pragma once
// The minimap's measuring and panning arithmetic; view.cpp draws the window.
// Pure model code, GUI thread only.
#include "graph_view/graph_node.h"

#include <memory>
#include <optional>
#include <span>

namespace velk::graph_view {

inline constexpr Rgba kMinimapGrey{160, 160, 160, 255};

struct MinimapMeasure {
    Rect bounds;       // the view rectangle and every node rectangle
    float scale = 0;   // minimap points per graph point, at most 0.25
    bool show = false; // some node sticks out and the map is at least a point each way
};

MinimapMeasure minimap_measure(Rect view, std::span<GraphNode* const> nodes);

// Where graph point `p` is drawn on a map whose top-left corner is `origin`.
Vec2 minimap_point(Vec2 p, Vec2 origin, const Rect& bounds, float scale);

// How far the whole graph moves for one frame of input on the map: against a
// drag (so the view outline follows the pointer), or, without movement, so
// that the pressed point comes to the centre of the view outline.
Vec2 minimap_pan(Vec2 drag, std::optional<Vec2> pointer, Vec2 outline_centre, float scale, bool has_nodes);

}  // namespace velk::graph_view
