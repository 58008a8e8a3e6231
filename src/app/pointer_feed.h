#pragma once
// The pointer as SDL's own events report it, handed to ImGui each frame.
// ImGui 1.86's SDL backend reads the pointer in its NewFrame from SDL's
// global mouse state; under X11 SDL refreshes that state only on raw device
// input and on button events, so a pointer moved by anything else (a warp, a
// remote desktop, an input tool) reached ImGui only with the next click:
// hovers showed late and a dragged panel edge stayed where it was pressed.
// The motion events themselves always arrive, so the frame takes them.
// Owned by the event loop's input feed; GUI thread only.
#include <SDL.h>
#include <imgui.h>

#include <optional>

namespace velk::app {

class PointerFeed {
public:
    // Notes the pointer position and the window crossings an event carries.
    void on_event(const SDL_Event& event);
    // After the backend's NewFrame: the position of the last event, or no
    // position once the pointer has left the window with no button held.
    // Before the first pointer event the backend's reading stays.
    void apply(ImGuiIO& io) const;
    // The mouse buttons held, as the events so far report them.
    Uint32 buttons() const { return buttons_; }
    // Where the events so far put the pointer; none before the first.
    std::optional<ImVec2> position() const { return known_ ? std::optional<ImVec2>(pos_) : std::nullopt; }

private:
    bool known_ = false;
    bool inside_ = false;
    Uint32 buttons_ = 0;
    ImVec2 pos_{};
};

}  // namespace velk::app
