#pragma once
// The two registered styles and which one is in effect, with the interface
// zoom. Owned by the App; the settings window switches mode and zoom.
#include <imgui.h>

namespace velk::ui {

struct Visuals {
    ImGuiStyle dark;
    ImGuiStyle light;
    bool dark_mode = true;
    float zoom = 1.0f;
    // What was last installed in the context, so that a frame only copies
    // and scales the style when mode or zoom changed.
    bool applied_dark = false;
    float applied_zoom = 0.0f;
};

// Installs the chosen style, scaled by the zoom, when it changed.
void apply_visuals(Visuals& visuals);

}  // namespace velk::ui
