#pragma once
#include <imgui.h>

namespace velk::ui {

// A button drawn in the active colour while `selected`; true when clicked.
// The label follows ImGui's rules ("Caption###key" keeps a stable ID).
bool toggle_button(const char* label, bool selected);

// The fill of a control that clears a filter while the filter is set: an
// amber that no plain, hovered or selected control of either style comes
// near, with the style's own text colour legible on it.
ImU32 filter_set_colour();

// A button in filter_set_colour() while `set` (also hovered and held), plain
// otherwise: a list whose filter hides rows says so at a glance, also when
// the field that holds the filter is scrolled out of view.
bool filter_button(const char* label, bool set);

// A button never wider than a line of the window: in a panel narrower
// than its caption the caption is cut and shown whole on hover.
bool fitting_button(const char* label);

// Places the popup `popup_key` of the current ID scope, begun right after
// this call, at the last item drawn (the button that opens it): below it
// toward the right where it fits, else above it, else toward its left, else
// moved in as far as the window leaves room. Every popup that a button opens
// goes through here, so none of them runs off the window.
void place_popup_at_last_item(const char* popup_key);

// A button that toggles the popup drawn right after it, placed at the
// button as place_popup_at_last_item says: a click opens it, a second click
// on the button or a click outside closes it. The popup's identity is `popup_key` in the current ID scope.
// While the guard is true, the popup is open and its content goes here.
class [[nodiscard]] PopupButton {
public:
    PopupButton(const char* label, const char* popup_key, ImGuiWindowFlags popup_flags = 0);
    ~PopupButton();
    PopupButton(const PopupButton&) = delete;
    PopupButton& operator=(const PopupButton&) = delete;

    bool clicked() const { return clicked_; }
    explicit operator bool() const { return open_; }

private:
    bool clicked_ = false;
    bool open_ = false;
};

}  // namespace velk::ui
