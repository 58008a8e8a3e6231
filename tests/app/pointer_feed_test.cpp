#include "app/pointer_feed.h"

#include "app/app.h"
#include "support/gui_harness.h"
#include "support/repaint_counter.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_impl_sdl.h>

#include <initializer_list>

namespace velk::app {
namespace {

// The console's own input path: SDL events through the backend and the
// pointer feed into ImGui, on SDL's window-less "dummy" video driver. Events
// pushed into SDL's queue arrive as the console gets them but leave SDL's
// polled mouse state untouched, which is how X11 behaves for a pointer that
// moved without raw device input: only the events say where it is.
struct SdlInput : ::testing::Test {
    test::GuiHarness gui;
    SDL_Window* window = nullptr;
    bool backend = false;
    PointerFeed pointer;

    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window = SDL_CreateWindow("Velk", 0, 0, 900, 550, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        backend = ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
        ASSERT_TRUE(backend);
    }
    void TearDown() override {
        if (backend) ImGui_ImplSDL2_Shutdown();
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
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
    void push_button(bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void push_window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window);
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    // One frame as the event loop draws it: drain the queue, then start the frame.
    template <class Draw>
    void frame(Draw&& draw) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) feed_event(pointer, e);
        new_platform_frame(pointer);
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    void frame() {
        frame([] {});
    }
};

TEST_F(SdlInput, PointerMotionWithoutButtonsReachesImGui) {
    frame();
    push_motion(120, 80, 0);
    frame();
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 120.0f);
    EXPECT_EQ(ImGui::GetIO().MousePos.y, 80.0f);
    push_motion(300, 200, 0);
    frame();
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 300.0f);
    EXPECT_EQ(ImGui::GetIO().MousePos.y, 200.0f);

    // Leaving the window without a button held: no position, so nothing stays hovered.
    push_window_event(SDL_WINDOWEVENT_LEAVE);
    frame();
    EXPECT_FALSE(ImGui::IsMousePosValid());

    // Held while leaving: SDL keeps reporting the pointer outside, the drag goes on there.
    push_window_event(SDL_WINDOWEVENT_ENTER);
    push_motion(300, 200, 0);
    push_button(true, 300, 200);
    frame();
    push_window_event(SDL_WINDOWEVENT_LEAVE);
    push_motion(300, -40, SDL_BUTTON_LMASK);
    frame();
    EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
    EXPECT_EQ(ImGui::GetIO().MousePos.y, -40.0f);
    push_button(false, 300, -40);
    frame();
    frame();
    EXPECT_FALSE(ImGui::IsMousePosValid());
}

// The console's panel edges dragged the way a desktop delivers it: hover,
// press, motion events with the button held, release.
TEST_F(SdlInput, PanelEdgesFollowTheEventsOfADrag) {
    App app = create_app();
    test::RepaintCounter repaints;
    const net::RepaintContext repaint = repaints.context();
    const auto draw = [&] { app.update(repaint); };
    app.agent->login_open = false;
    app.show_log = true;
    frame(draw);
    frame(draw);
    struct Case {
        const char* panel;
        ui::PanelSize* size;
        int dx, dy;  // pointer movement that grows the panel by one pixel
    };
    for (const Case c : {Case{"##left_panel", &app.left_panel, 1, 0}, Case{"##log_panel", &app.log_panel, 0, -1}}) {
        SCOPED_TRACE(c.panel);
        c.size->size = 150;
        frame(draw);
        const ImGuiWindow* panel = test::GuiHarness::window(c.panel);
        ASSERT_NE(panel, nullptr);
        const int x = static_cast<int>(c.dx > 0 ? panel->Pos.x + panel->Size.x - 2 : panel->Pos.x + panel->Size.x / 2);
        const int y = static_cast<int>(c.dx > 0 ? panel->Pos.y + panel->Size.y / 2 : panel->Pos.y + 2);
        push_motion(x, y, 0);
        frame(draw);
        push_button(true, x, y);
        frame(draw);
        for (int step : {10, 40, 100, 200}) {
            push_motion(x + c.dx * step, y + c.dy * step, SDL_BUTTON_LMASK);
            frame(draw);
        }
        push_button(false, x + c.dx * 200, y + c.dy * 200);
        frame(draw);
        EXPECT_NEAR(c.size->size, 350.0f, 0.5f);
    }
}

}  // namespace
}  // namespace velk::app
