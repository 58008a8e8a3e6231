#pragma once
// Escape closes the popup on top: a combo's list, a context menu, a
// confirmation. ImGui 1.86 closes popups on Escape only through keyboard
// navigation, which the console leaves off (arrows and Space are its
// tables' and fields' own), so a popup stayed open after Escape and the
// next click only closed it. GUI thread only.

namespace velk::ui {

// Right after NewFrame, before any popup of the frame is begun. A field
// being edited takes the Escape first (it reverts and lets go); a modal
// stays, as it does under ImGui's navigation.
void close_popup_on_escape();

}  // namespace velk::ui
