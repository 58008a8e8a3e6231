#pragma once
// One box of a graph view and the operations the widget asks of its payload.
// Nodes are held by shared ownership in the view's `nodes` map, in their
// parents' `children` maps and in the builder's own maps; parent links are
// weak, so that dropping a view and its builder frees the whole graph.
// GUI thread only.
#include "graph_view/geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace velk::graph_view {

// What a node carries, supplied by the subsystem that uses the widget (plan
// nodes, query-profile nodes, lock-graph processes). The drawing operations
// draw into the current ImGui window; none may take the node it belongs to.
class GraphPayload {
public:
    virtual ~GraphPayload() = default;
    // Title of the node's window and of its list row. Called every frame for
    // every node shown, so payloads keep the text ready rather than build it.
    virtual std::string_view payload_title() const = 0;
    // Contents of the node window while it is open.
    virtual void payload_body() {}
    // Premultiplied colour; all zero when the node has none. Read at the moment
    // of use, so a colour kept in a cell shared with its owner shows at once.
    virtual Rgba payload_colour() const { return {}; }
    // Text written into the SVG drawing.
    virtual std::string_view payload_label() const { return payload_title(); }
    // Trailing part of the node's row in the list presentation.
    virtual void payload_row_extra() {}
};

struct GraphNode;
using NodeMap = std::map<std::uint64_t, std::shared_ptr<GraphNode>>;

struct GraphNode : std::enable_shared_from_this<GraphNode> {
    std::unique_ptr<GraphPayload> payload;
    std::uint64_t id = 0;
    // The window's rectangle as last drawn; layout, panning and the minimap
    // only translate it.
    Rect rect{};
    std::uint64_t leaves = 0;
    float breadth = 0.0f;
    std::uint64_t depth = 0;
    std::map<std::uint64_t, std::weak_ptr<GraphNode>> parents;
    NodeMap children;
    float offset = 0.0f;
    bool selected = false;
    bool open = false;
    // Whether the rectangle overlapped the visible graph area in the last frame.
    bool in_view = true;
    // Set by a builder whose payload answers the same colour for the node's
    // life: a settled frame then need not ask the payload (another object in
    // memory) for every node to see whether the minimap changed.
    bool colour_is_fixed = false;

    GraphNode() = default;
    // Releases a long chain of children without recursing once per link.
    ~GraphNode();
    GraphNode(const GraphNode&) = delete;
    GraphNode& operator=(const GraphNode&) = delete;

    // A window has been shown for this node (layout needs its size).
    bool is_measured() const { return rect.width() > 0.0f || rect.height() > 0.0f; }

    template <class P>
    P* payload_as() {
        return dynamic_cast<P*>(payload.get());
    }
    template <class P>
    const P* payload_as() const {
        return dynamic_cast<const P*>(payload.get());
    }
};

std::shared_ptr<GraphNode> make_graph_node(std::uint64_t id, std::unique_ptr<GraphPayload> payload);

// Makes `child` a child of `parent` (and `parent` a parent of `child`).
void link_graph_nodes(const std::shared_ptr<GraphNode>& parent, const std::shared_ptr<GraphNode>& child);

// Adds every node reachable from `node` through `children` to `out`. A node
// already collected is not walked again, so cycles end; the walk keeps its own
// stack, so a long chain cannot overflow the call stack.
void collect_graph_nodes(const GraphNode& node, NodeMap& out);

// "node_" and the id in decimal: the text a node window's identity is made from.
std::string node_window_key(std::uint64_t id);

}  // namespace velk::graph_view
