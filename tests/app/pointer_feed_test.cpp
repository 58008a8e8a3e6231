#include "app/pointer_feed.h"

#include "app/app.h"
#include "support/repaint_counter.h"
#include "support/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>

namespace velk::app {
namespace {

using test::SdlInput;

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
