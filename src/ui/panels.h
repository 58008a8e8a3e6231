#pragma once
// Fixed panels along the window edges (top bar, message log, navigator) and
// the central area, built from borderless ImGui windows. Panels stay behind
// the floating windows (settings, chat, login) whatever gets focus.
#include "ui/function_ref.h"

#include <imgui.h>

namespace velk::ui {

// Size of a resizable panel along its free axis; owned by the App.
struct PanelSize {
    float size;
    float min;
};

// Size of a split's side panel as a share of the space the split is given,
// so that it follows the window when that grows or shrinks; owned by the
// panel's state. `min` is in pixels, capped by the starting size.
struct PanelShare {
    float share;
    float min;
};

enum class Edge { Left, Bottom, Right, Top };

// A borderless, immovable window over `pos`/`size`. End always runs.
class [[nodiscard]] PanelWindow {
public:
    PanelWindow(const char* id, ImVec2 pos, ImVec2 size, ImGuiWindowFlags extra = 0);
    ~PanelWindow();
    explicit operator bool() const { return visible_; }
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

private:
    bool visible_;
};

// Inside a panel window: a drag handle on the panel's inner edge (right edge of
// a left panel, top edge of a bottom panel, left edge of a right panel,
// bottom edge of a top panel) that resizes it, never below `min` nor beyond
// `limit`. Draws a separator line on that edge.
void panel_resize_handle(const char* id, Edge edge, PanelSize& panel, float limit);

// Before a panel and its neighbour are drawn: the same handle, reaching a
// few points past the edge on both sides, into the neighbour too. `origin`
// is where the panel starts on the side away from the handle (the window's
// left for a left panel, its bottom for a bottom panel); the handle runs
// `length` along the edge. It is a window of its own, so the neighbour's
// window does not take the pointer there; made before both panels, it stays
// in front of them (panels never come to the front) and behind the floating
// windows.
void panel_edge_handle(const char* id, Edge edge, PanelSize& panel, ImVec2 origin, float length, float limit);

// Splits the space left in the current window into a resizable side panel
// on `edge` and the rest, each a child window under `id` (a fixed key of
// ours), so each keeps its own scrolling. `side` and `rest` draw their
// contents. The rest keeps at least `rest_min` along the split axis.
// True while the divider between them is being dragged.
bool split_panel(const char* id, Edge edge, PanelSize& panel, FunctionRef<void()> side, FunctionRef<void()> rest,
                 float rest_min = 0.0f);

// `split_panel` with the side's size kept as a share of the space: a
// window made smaller (or a message log opened below) keeps the rest its
// part instead of squeezing it out; a drag of the divider sets the share.
bool split_panel(const char* id, Edge edge, PanelShare& panel, FunctionRef<void()> side, FunctionRef<void()> rest,
                 float rest_min = 0.0f);

// `split_panel` with a side panel that opens and closes (a detail panel of
// what is chosen): while closed, the rest has the whole space in the same
// child window, so its scrolling, its tables' widths and its widgets' state
// stay as they were when the side opens or closes.
bool split_panel(bool side_open, const char* id, Edge edge, PanelSize& panel, FunctionRef<void()> side,
                 FunctionRef<void()> rest, float rest_min = 0.0f);

}  // namespace velk::ui
