#include "app/loop_wake.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velk::app {
namespace {

// A reply's repaint, asked from the network thread while the loop sleeps in
// its wait for events, ends that wait at once: the reply reaches the screen
// with no input. SDL's event queue needs no window.
TEST(LoopWake, ARepaintFromAnotherThreadEndsTheLoopsWait) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    struct Quit {
        ~Quit() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
    } quit;
    const Uint32 wake_event = SDL_RegisterEvents(1);
    ASSERT_NE(wake_event, static_cast<Uint32>(-1));
    const net::RepaintContext repaint = loop_wake(wake_event);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    const auto asked = std::chrono::steady_clock::now();
    std::thread network([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        repaint.request_repaint();
    });
    SDL_Event event{};
    const int got = SDL_WaitEventTimeout(&event, 5000);
    const auto waited = std::chrono::steady_clock::now() - asked;
    network.join();
    ASSERT_EQ(got, 1) << "the wait ran out";
    EXPECT_EQ(event.type, wake_event);
    EXPECT_LT(waited, std::chrono::seconds(2)) << "woken only by the wait's end";
}

}  // namespace
}  // namespace velk::app
