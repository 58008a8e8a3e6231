#pragma once
// The console's own input path: SDL events through the input feed and the
// backend into ImGui, on SDL's window-less "dummy" video driver. Events
// pushed into SDL's queue arrive as the console gets them but leave SDL's
// polled mouse and keyboard state untouched, which is how X11 behaves for a
// pointer that moved without raw device input: only the events say where it
// is and what is held.
#include "app/frame_pacer.h"
#include "app/input_feed.h"
#include "support/gui_harness.h"
#include "ui/draw_digest.h"
#include "ui/frame_request.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_impl_sdl.h>

#include <cstring>
#include <functional>
#include <string_view>

namespace velk::test {

// The window, the backend and the feed, over the ImGui context current when
// it opens; closed before that context goes.
struct SdlEvents {
    bool started = false;
    SDL_Window* window = nullptr;
    bool backend = false;
    app::InputFeed input;

    SdlEvents() = default;
    ~SdlEvents() { close(); }
    SdlEvents(const SdlEvents&) = delete;
    SdlEvents& operator=(const SdlEvents&) = delete;

    // `size`: the window's, which the backend hands ImGui as the display.
    void open(ImVec2 size = {900, 550}) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        started = true;
        window = SDL_CreateWindow("Velk", 0, 0, static_cast<int>(size.x), static_cast<int>(size.y), 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        backend = ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
        ASSERT_TRUE(backend);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void close() {
        if (backend) ImGui_ImplSDL2_Shutdown();
        if (window) SDL_DestroyWindow(window);
        if (started) SDL_Quit();
        backend = started = false;
        window = nullptr;
    }

    void push_motion(int x, int y, Uint32 buttons) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = buttons;
        SDL_PushEvent(&e);
    }
    void push_button(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // A pointer move onto the spot, a press and a release there.
    void push_click(ImVec2 at, Uint8 button = SDL_BUTTON_LEFT) {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        push_motion(x, y, 0);
        push_button(true, x, y, button);
        push_button(false, x, y, button);
    }
    // A turn of the wheel, `y` notches (up is positive).
    void push_wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(window);
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    void push_window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window);
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    // `mods`: the modifiers held once the event has happened, as SDL reports them.
    void push_key(SDL_Scancode key, bool down, Uint16 mods = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = key;
        e.key.keysym.sym = SDL_GetKeyFromScancode(key);
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }
    void push_tap(SDL_Scancode key, Uint16 mods = KMOD_NONE) {
        push_key(key, true, mods);
        push_key(key, false, mods);
    }
    // A character typed as a desktop delivers it: key down, its text, key up.
    void push_typed(char c, SDL_Scancode key) {
        push_key(key, true);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window);
        e.text.text[0] = c;
        SDL_PushEvent(&e);
        push_key(key, false);
    }
    // Each character of `text` typed so: lower-case letters, digits, blanks
    // and the punctuation that has a key of its own.
    void push_text(std::string_view text) {
        for (char c : text) push_typed(c, SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(c)));
    }

    // One turn of the event loop: every queued event to the feed, then the
    // frames the feed owes them, one at least.
    void frame(const std::function<void()>& draw) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) input.receive(e);
        do draw_frame(draw);
        while (input.pending());
    }
    void frame() {
        frame([] {});
    }

    // Every queued event taken as one batch and drawn as the event loop
    // draws: frames while the feed holds events or the pacer asks for them,
    // until the loop would wait for the next event. Bounded, for a loop
    // that would never rest.
    void run_as_the_loop(const std::function<void()>& draw) {
        app::FramePacer pacer;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            input.receive(e);
            pacer.on_event();
        }
        for (int bound = 0; bound < 1000; ++bound) {
            if (!input.pending() && pacer.wait_ms(SDL_GetTicks64()) != 0) return;
            ui::FrameRequest request;
            ui::install_frame_request(&request);
            if (draw_frame(draw)) pacer.on_event();
            pacer.after_frame(request, SDL_GetTicks64(), ui::draw_digest(*ImGui::GetDrawData()));
            ui::install_frame_request(nullptr);
        }
        ADD_FAILURE() << "the loop never rests";
    }

private:
    bool draw_frame(const std::function<void()>& draw) {
        const bool took = input.start_frame();
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        return took;
    }
};

struct SdlInput : ::testing::Test, SdlEvents {
    GuiHarness gui;

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open()); }
    void TearDown() override { close(); }
};

}  // namespace velk::test
