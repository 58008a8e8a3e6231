#pragma once
// Fixed panels along the window edges (top bar, message log, navigator) and
// the central area, built from borderless ImGui windows. Panels stay behind
// the floating windows (settings, chat, login) whatever gets focus.
#include <imgui.h>

namespace velk::ui {

// Size of a resizable panel along its free axis; owned by the App.
struct PanelSize {
    float size;
    float min;
};

enum class Edge { Left, Bottom };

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
// a left panel, top edge of a bottom panel) that resizes it, never below `min`
// nor beyond `limit`. Draws a separator line on that edge.
void panel_resize_handle(const char* id, Edge edge, PanelSize& panel, float limit);

}  // namespace velk::ui
