#pragma once
// Escape closes the popup on top: a combo's list, a context menu, a
// confirmation. ImGui 1.86 closes popups on Escape only through keyboard
// navigation, and there only while the focus is in the popup itself, not
// in a child window inside it (one Escape leaves the child, a second
// closes the popup). Without this a popup stayed open after Escape and the
// next click only closed it. GUI thread only.

namespace velk::ui {

// Right after NewFrame, before any popup of the frame is begun. A field
// being edited takes the Escape first (it reverts and lets go); a modal
// stays, as it does under ImGui's navigation; a popup that navigation
// closed in this NewFrame is the one this Escape closes.
void close_popup_on_escape();

}  // namespace velk::ui
