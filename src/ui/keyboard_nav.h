#pragma once
// Keyboard navigation: ImGui's own (arrows move the focus, Tab goes through
// the fields) with two changes. Enter presses the focused control as Space
// does: ImGui 1.86 gives Enter only to text fields and the input modes of
// sliders and drags. And the number of popups open when the frame began is
// kept, so that the console's own Escape (ui::close_popup_on_escape) closes
// no second popup after ImGui's navigation closed one. GUI thread only.

namespace velk::ui {

// Turns navigation on for the current context; once per context, before its
// first frame.
void install_keyboard_nav();

// The popups open when the current frame began, before its navigation
// acted; -1 where install_keyboard_nav was never called.
int popups_at_frame_start();

// What navigation activates in this frame, taken away for the items of a
// disabled scope (ui::Disabled) and given back after them: ImGui 1.86
// greys a disabled control and keeps the pointer off it, but still presses
// it when it has the focus and Space or Enter comes.
struct NavActivation {
    unsigned ids[4] = {};
};
NavActivation take_nav_activation();
void give_back_nav_activation(const NavActivation& taken);

}  // namespace velk::ui
