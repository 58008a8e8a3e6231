#pragma once
#include <imgui.h>

namespace velk::ui {

// A button drawn in the active colour while `selected`; true when clicked.
// The label follows ImGui's rules ("Caption###key" keeps a stable ID).
bool toggle_button(const char* label, bool selected);

}  // namespace velk::ui
