#pragma once
// The state of one drawn graph: its nodes, root, selection, layout direction
// and the geometry the last frame left. A view lives in the state of the panel
// that shows it and is replaced, not patched, when new data arrives.
// GUI thread only.
//
// The model part (construction, layout, panning, centring) needs no window;
// drawing, the toolbar and the list presentation live in view.cpp.
#include "graph_view/graph_node.h"
#include "ui/sideways_row.h"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImDrawList;
struct ImGuiWindow;

namespace velk::ui {
class FileDialog;
}

namespace velk::graph_view {

class WindowShelf;

// Layout direction, and the side code of edges (0 +x, 1 -x, 2 +y, 3 -y).
enum class Direction : std::uint8_t { LeftToRight = 0, RightToLeft = 1, TopToBottom = 2, BottomToTop = 3 };

// The graph area of the last drawn frame: its visible rectangle and the draw
// list the edges go to. The draw list is valid only during that frame.
struct Painter {
    Rect clip;
    ImDrawList* draw_list = nullptr;
};

struct LayoutState {
    std::vector<float> depth_table;
    std::map<std::uint64_t, float> depth_extents;
};

// The layout part of a new view: no depth offsets, depth 0 with extent 0.
LayoutState graph_view_state_new();

// One shape of the edges as the graph area drew it: a piece of a curve, or
// an arrowhead with its outline when `stroke_width` is above zero.
struct EdgeShape {
    std::array<Vec2, 4> points{};
    std::uint32_t colour = 0;
    std::uint32_t stroke_colour = 0;
    float stroke_width = 0.0f;
    int segments = 0;
    bool arrowhead = false;
};

// The edges of the last drawn frame and what they were drawn from (the
// clip rectangle, direction, strokes and the draw list's fill in `key`, the
// drawn nodes' records through `generation`, bit for bit). While that is
// unchanged the next frame replays the shapes instead of working them out again.
struct EdgeDrawing {
    std::vector<EdgeShape> shapes;
    // The vertices and indices the shapes added to the draw list, when they
    // went into its last command without starting another: copied in again
    // as they are, without tessellating.
    std::vector<unsigned char> vertices;
    std::vector<unsigned char> indices;
    bool has_bytes = false;
    std::vector<std::uint32_t> key;
    std::uint64_t generation = 0;
    const void* drawn = nullptr;
    std::size_t drawn_count = 0;
};

// What a drawn node showed at the end of a frame, bit for bit: its rectangle,
// colour, selection mark, address and number of children. A frame whose nodes
// all match the last frame's records can replay the edges and the minimap.
struct NodeRecord {
    std::array<std::uint32_t, 4> rect{};
    std::uint32_t colour = 0;
    std::uint32_t selected = 0;
    const GraphNode* node = nullptr;
    std::size_t children = 0;
    friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

// The minimap's node rectangles and edge curves as the last frame that showed
// it drew them, and what they were drawn from besides the node records.
struct MinimapDrawing {
    std::vector<unsigned char> vertices;
    std::vector<unsigned char> indices;
    std::vector<std::uint32_t> key;
    std::uint64_t generation = 0;
    bool valid = false;
};

// The plain state of a view; `GraphView` adds the operations and owns the graph.
struct GraphViewState {
    std::vector<float> depth_table;
    std::map<std::uint64_t, float> depth_extents;
    std::optional<Painter> painter;
    std::weak_ptr<GraphNode> root;
    std::weak_ptr<GraphNode> selection;
    NodeMap nodes;
    Rect bounds{};
    float minimap_scale = 0.0f;
    bool relayout = true;
    Direction direction = Direction::TopToBottom;
    // Asks the GUI loop for another frame; the owner sets it (for example from
    // the Agent's repaint context). Without it the view waits for input.
    std::function<void()> request_repaint;
    // The text of the last failed SVG save, shown beside the save button until
    // the next save succeeds.
    std::optional<std::string> save_error;
    // Whether a settled frame may replay the edges and the minimap of the
    // last one. Tests turn it off to compare with frames drawn from scratch.
    bool replay_frames = true;
    // Whether the windows of nodes that stay out of view are taken out of
    // ImGui's window lists until they are shown again (window_shelf.h).
    bool shelve_windows = true;
    // Set by an owner that changes the drawn nodes' rectangles, selection
    // marks and children only through the view's operations, or calls
    // `GraphView::nodes_changed` after changing them itself: a settled frame
    // then looks only at the nodes it showed in the last frame and at those
    // whose colour can change, instead of at every node.
    bool nodes_change_through_view = false;
};

// A view owns its graph: when it is dropped or replaced it unlinks the
// children of every node it reaches, so that a graph with cycles (a deadlock
// in the lock graph) is freed as well. Move-only for that reason.
class GraphView : public GraphViewState {
public:
    // An empty view in its initial state.
    GraphView();
    // A view over `nodes` drawn from `root` (which may be null). The selection
    // is the node with id 0, else the first node in id order without
    // children, else the node with the most children (the last such in id order).
    GraphView(const std::shared_ptr<GraphNode>& root, NodeMap nodes);
    ~GraphView();
    GraphView(GraphView&& other) noexcept;
    GraphView& operator=(GraphView&& other) noexcept;
    GraphView(const GraphView&) = delete;
    GraphView& operator=(const GraphView&) = delete;

    // Lays the whole view out as a layered tree. `heading_height` is the row
    // height of the heading text style. Does nothing before the first drawn frame.
    void layout(float heading_height);
    // Moves every node so that the selected node lands one node size inside
    // the edge of the view at which the root is laid out. With nothing
    // selected the root stands in for the selection, so that a view never
    // opens with its graph out of sight.
    void pan_to_selection();
    // Moves every node so that what was in view in `before` stays in view in
    // `after`, the same area at another size (the window or a divider moved):
    // the centring node, when it was in view, stays where it is if it is
    // wholly inside `after`, else lands inside it, half its size in from the
    // edge it crossed (its leading corner inside where it does not fit); a
    // node that was out of view leaves the view its centre along each side
    // that shrank. An area that grows first gives back what its shrinking
    // moved, as far as it grew, so a trip to a smaller window and back leaves
    // the graph where it was; beyond that, growing moves nothing.
    void keep_in_view(const Rect& before, const Rect& after);
    // The node that centring aims at: the selection, else the root, else the
    // first node without parents (the first tree of a graph without a root).
    std::shared_ptr<GraphNode> centring_node() const;
    // Moves every node of the graph alike: the nodes of `nodes` and those the
    // root reaches without being listed there.
    void translate_all(Vec2 delta);
    // The nodes drawn this frame in ascending id: collected from `root`, or
    // all of `nodes` when the root is empty or gone. Collected again only when
    // the root or the node map changes. The list does not own the nodes (the
    // root's children and `nodes` do), so that dropping a root frees it.
    const std::vector<GraphNode*>& drawn_nodes();

    // Says that a drawn node's rectangle, selection mark or children changed
    // outside the view's operations (see `nodes_change_through_view`).
    void nodes_changed() { ++nodes_generation_; }

    // Drawing (view.cpp). `show` draws into the remaining space of the current
    // ImGui window.
    void show();
    // Opens or closes every node of `nodes`, also the windows ImGui already
    // holds, and asks for a new layout.
    void set_all_open(bool open);
    // The toolbar's controls in the current row; each acts in the frame it is clicked.
    void toolbar(ui::FileDialog& dialog);
    // The toolbar on a line of its own, which scrolls sideways when the
    // controls do not fit.
    void toolbar_row(ui::FileDialog& dialog);
    // The height `toolbar_row` takes: one control, and its scroll bar while
    // the line was wider than its area in the last frame.
    float toolbar_row_height() const;
    // The list presentation: the root's row and its children below it.
    void show_list();

    // What node window identities are salted with: made from the view's
    // address, so that two views never share windows, and a view keeps its
    // windows when the panels around its area change (a split opening above
    // or beside it changes the area's own ImGui id).
    std::uint32_t window_salt() const;

private:
    void release_graph();
    // Forgets what the last frame drew, so that the next one draws from scratch.
    void forget_frame();
    // Compares `node` with its record and takes its state; false when it differs.
    bool keep_record(std::size_t index, const GraphNode& node);
    // Shelves the windows of this view's nodes that were not begun in the
    // last frame and are not submitted in this one.
    void shelve_windows_out_of_view(WindowShelf& shelf, std::size_t count);
    // Moves every node as `translate_all` does, but keeps what the view's own
    // size changes moved: the area's move and `keep_in_view`.
    void move_all(Vec2 delta);

    std::vector<GraphNode*> drawn_;
    std::weak_ptr<GraphNode> drawn_root_;
    bool drawn_from_root_ = false;
    std::size_t drawn_map_size_ = 0;
    const GraphNode* drawn_map_first_ = nullptr;
    bool drawn_valid_ = false;
    bool pan_pending_ = false;
    std::optional<std::uint64_t> dragged_id_;
    // Where the graph area's top left corner stood in the last drawn frame:
    // node rectangles are in screen points, so when the area moves the
    // nodes move with it.
    std::optional<Vec2> area_origin_;
    // How far `keep_in_view` moved the graph for the area's shrinking since
    // anything else last moved it (the operator, a layout, centring).
    Vec2 kept_shift_{};
    // The toolbar's line, and whether it scrolled sideways in the last frame.
    ui::SidewaysRow toolbar_line_;
    EdgeDrawing edges_;
    std::vector<std::uint32_t> edge_key_;
    // The last frame's node records, for the drawn list they were taken from;
    // the generation counts the frames in which any record changed.
    std::vector<NodeRecord> records_;
    const void* records_drawn_ = nullptr;
    std::uint64_t records_generation_ = 0;
    // The minimap's measure as of the last change of the records or the view.
    Rect measured_view_{};
    Rect measured_bounds_{};
    float measured_scale_ = 0.0f;
    bool measured_show_ = false;
    bool measured_valid_ = false;
    MinimapDrawing minimap_;
    // This frame's scratch lists, kept to reuse their storage.
    std::vector<std::size_t> submitted_;
    std::vector<GraphNode*> marked_;
    std::vector<std::uint32_t> minimap_key_;
    // Each drawn node's window as last begun, and the nodes whose windows
    // this view may have left in ImGui's lists (the only ones it looks at to
    // shelve), for the shelf of `shelf_serial_`.
    std::vector<ImGuiWindow*> node_windows_;
    std::vector<std::size_t> listed_;
    std::vector<unsigned char> listed_flag_;
    std::vector<unsigned char> submitting_;
    std::vector<ImGuiWindow*> leaving_;
    std::vector<ImGuiWindow*> returning_;
    std::uint64_t shelf_serial_ = 0;
    // What the last frame's look at the nodes stood on: the changes counted
    // so far, the view rectangle, whether every window was shown; the nodes
    // it showed, those whose colour can change, the node it marked and those
    // whose mark it set or cleared.
    std::uint64_t nodes_generation_ = 0;
    std::uint64_t looked_generation_ = 0;
    Rect looked_view_{};
    bool looked_ = false;
    bool looked_all_ = false;
    std::vector<std::size_t> shown_last_;
    std::vector<std::size_t> colour_varies_;
    GraphNode* marked_last_ = nullptr;
    std::vector<const GraphNode*> remarked_;
};

// The list presentation's rows (view.cpp). A row is the node's colour marker,
// its selectable title and the payload's extras; clicking the title makes the
// node the selection. The children are drawn under one collapsible section
// with no caption, each as a row followed by its own children; a child that is
// already on the path from the top row gets its row but not its children
// again, so cycles end.
void graph_list_row(const std::shared_ptr<GraphNode>& node, std::weak_ptr<GraphNode>& selection);
void graph_list_children(const GraphNode& node, std::weak_ptr<GraphNode>& selection);

enum class SaveOutcome { Saved, Cancelled };

// Asks for a file name and writes the drawing there (view.cpp reads the
// style of the current ImGui context). A failure comes back as its text and
// leaves any existing file untouched; an empty graph is refused.
std::expected<SaveOutcome, std::string> export_svg(const GraphView& view, ui::FileDialog& dialog);

}  // namespace velk::graph_view
