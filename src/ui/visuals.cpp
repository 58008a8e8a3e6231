/*
 * Swaps the ImGui style on a mode or zoom change, scaling a fresh copy so that successive zooms do
 * not compound.
 */
#include "ui/visuals.h"

namespace velk::ui {

void apply_visuals(Visuals& v) {
    if (v.applied_zoom == v.zoom && v.applied_dark == v.dark_mode) return;
    ImGuiStyle style = v.dark_mode ? v.dark : v.light;
    style.ScaleAllSizes(v.zoom);
    ImGui::GetStyle() = style;
    ImGui::GetIO().FontGlobalScale = v.zoom;
    v.applied_dark = v.dark_mode;
    v.applied_zoom = v.zoom;
}

}  // namespace velk::ui
