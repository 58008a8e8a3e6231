#pragma once
// Nested scroll areas and the mouse wheel. ImGui gives a turn of the wheel to
// the innermost area under the pointer that can scroll, and keeps giving it
// there while the wheel turns, also once that area has reached its end; a
// page made of scrolling tables then cannot be scrolled back to its top by
// wheel. GUI thread only.

namespace velk::ui {

// Right after NewFrame: what the wheel would scroll past an area's end goes
// to the areas around it, the nearest first, in both directions (Shift with
// the wheel scrolls sideways, as in ImGui).
void pass_wheel_past_area_ends();

}  // namespace velk::ui
