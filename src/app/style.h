#pragma once
#include "ui/visuals.h"

namespace velk::app {

// A complete style from the toolkit's default style and the given colours:
// rounded widget corners (ImGui 1.86 rounds all four alike) and a thin frame
// border for inactive widgets.
ImGuiStyle build_style(void (*colours)(ImGuiStyle*));

// Dark and light styles; dark is in effect at start.
ui::Visuals make_visuals();

}  // namespace velk::app
