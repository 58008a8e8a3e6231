#pragma once
// How a reply wakes the event loop: its repaint pushes an SDL user event of
// `event_type` (from SDL_RegisterEvents), which ends the loop's
// SDL_WaitEvent. SDL_PushEvent is thread-safe, so the network thread calls
// it directly; the loop then settles as after any other event.
#include "net/repaint.h"

#include <cstdint>

namespace velk::app {

net::RepaintContext loop_wake(std::uint32_t event_type);

}  // namespace velk::app
