#pragma once
// The pointer as SDL's own events report it, handed to ImGui each frame.
// ImGui 1.86's SDL backend reads the pointer in its NewFrame from SDL's
// global mouse state; under X11 SDL refreshes that state only on raw device
// input and on button events, so a pointer moved by anything else (a warp, a
// remote desktop, an input tool) reached ImGui only with the next click:
// hovers showed late and a dragged panel edge stayed where it was pressed.
// The motion events themselves always arrive, so the frame takes them.
// Owned by the event loop; GUI thread only.
#include <SDL.h>
#include <imgui.h>

namespace velk::app {

class PointerFeed {
public:
    // Notes the pointer position and the window crossings an event carries.
    void on_event(const SDL_Event& event);
    // After the backend's NewFrame: the position of the last event, or no
    // position once the pointer has left the window with no button held.
    // Before the first pointer event the backend's reading stays.
    void apply(ImGuiIO& io) const;

private:
    bool known_ = false;
    bool inside_ = false;
    Uint32 buttons_ = 0;
    ImVec2 pos_{};
};

// One event to ImGui's backend and to `pointer`; true when it closes the console.
bool feed_event(PointerFeed& pointer, const SDL_Event& event);

// The platform half of starting a frame: the backend's NewFrame, then the
// pointer from the events. ImGui::NewFrame comes after it.
void new_platform_frame(const PointerFeed& pointer);

}  // namespace velk::app
