#pragma once
// SDL's events handed to ImGui a frame's share at a time. The loop takes
// every queued event before it draws, and ImGui 1.86 reads its input as
// states at the start of a frame: a key pressed and released between two
// frames was never down for any of them, five BackSpace taps in one batch
// removed one character, and a frame cannot tell in which order a key, a
// typed character and a click came. So a frame takes events in order up to
// the first whose effect would hide or reorder one it already took; that
// one and all after it wait for the next frame, which the loop draws at
// once. Owned by the event loop; GUI thread only.
#include "app/pointer_feed.h"

#include <SDL.h>
#include <imgui.h>

#include <deque>

namespace velk::app {

class InputFeed {
public:
    // Keeps `event` for the frames to come; true when it closes the console,
    // which is done at once, not in its turn.
    bool receive(const SDL_Event& event);
    // Events wait for a frame: the loop draws without waiting for more.
    bool pending() const { return !queue_.empty(); }
    // The platform half of starting a frame: the events this frame can take,
    // in order, to ImGui's backend, then the backend's NewFrame, then the
    // pointer and the modifiers as those events left them. ImGui::NewFrame
    // comes after it. True when it handed any event: what they change
    // settles over the frames after it, as after an event just received.
    bool start_frame();

private:
    // What the frame being started has taken so far.
    struct Taken {
        bool pressed = false;  // a key went down, or a mouse button changed
        bool clicked = false;  // a mouse button changed
        bool moved = false;    // the pointer moved
        bool typed = false;    // text came
        bool key_changed[SDL_NUM_SCANCODES] = {};
    };
    // `next`: the event after it, if it has come.
    bool admits(const Taken& taken, const SDL_Event& event, const SDL_Event* next) const;
    void hand(Taken& taken, const SDL_Event& event);

    std::deque<SDL_Event> queue_;
    PointerFeed pointer_;
    Uint16 mods_ = KMOD_NONE;  // as the last key event taken reported them
};

}  // namespace velk::app
