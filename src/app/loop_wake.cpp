/*
 * Wraps an event type in a callback that pushes an otherwise zeroed SDL event.
 */
#include "app/loop_wake.h"

#include <SDL.h>

namespace velk::app {

net::RepaintContext loop_wake(std::uint32_t event_type) {
    return net::RepaintContext([event_type] {
        SDL_Event e{};
        e.type = event_type;
        SDL_PushEvent(&e);
    });
}

}  // namespace velk::app
