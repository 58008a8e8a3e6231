#include "app/input_feed.h"

#include "app/app.h"
#include "plot/plot.h"
#include "support/repaint_counter.h"
#include "support/sdl_input.h"
#include "ui/scope.h"
#include "ui/time_picker.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace velk::app {
namespace {

// The whole console's frame with a small window of its own on top: a text
// field, a combo, a button with a context menu, three tabs and a time
// picker's popup of fields, each of them the kind of control a dropped key
// or click was seen to miss.
struct KeysAndClicks : test::SdlInput {
    App app = create_app();
    test::RepaintCounter repaints;
    net::RepaintContext repaint = repaints.context();

    int field_key = 0;  // a new key is a new field, with no edit of ImGui's own
    char text[64] = {};
    int entered = 0;  // frames in which the field reported Return
    std::string tab;  // the tab shown
    ImGuiID field_id = 0;
    ImRect field, combo, row, picker_button;
    std::vector<ImRect> tabs;
    ui::TimePicker picker;

    KeysAndClicks() { app.agent->login_open = false; }

    std::function<void()> draw() {
        return [this] {
            app.update(repaint);
            ImGui::SetNextWindowPos({200, 100});
            ImGui::SetNextWindowSize({500, 300});
            ui::Window window("##controls", nullptr, ImGuiWindowFlags_NoDecoration);
            {
                ui::Id id{field_key};
                if (ImGui::InputText("##field", text, sizeof text, ImGuiInputTextFlags_EnterReturnsTrue)) ++entered;
                field = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
                field_id = ImGui::GetItemID();
            }
            if (ui::Combo list{"##database", "billing"}) {
                ImGui::Selectable("billing");
                ImGui::Selectable("shop");
            }
            combo = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
            ImGui::Button("row");
            row = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
            ImGui::OpenPopupOnItemClick("##row_menu", ImGuiPopupFlags_MouseButtonRight);
            if (ui::Popup menu{"##row_menu"}) ImGui::MenuItem("Open");
            tabs.clear();
            if (ui::TabBar bar{"##tabs"}) {
                for (const char* name : {"Info", "SQL", "Space"}) {
                    ui::TabItem item{name};
                    tabs.push_back({ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
                    if (item) tab = name;
                }
            }
            ui::TimePicker::show(picker);
            picker_button = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        };
    }

    // A fresh field holding `initial`, clicked, the caret after its last
    // character (End: the click may pair with the last case's as a double
    // click, which selects all).
    void edit(const char* initial) {
        ++field_key;
        std::strncpy(text, initial, sizeof text - 1);
        run_as_the_loop(draw());
        push_click(field.GetCenter());
        push_tap(SDL_SCANCODE_END);
        run_as_the_loop(draw());
        ASSERT_EQ(ImGui::GetActiveID(), field_id) << "the field is not being edited";
    }
};

constexpr Uint16 kCtrl = KMOD_LCTRL;

// Every event of a case comes in one batch, as when the loop was busy or
// the taps came faster than frames: each press acts once, in its order
// with the others and with the characters typed.
TEST_F(KeysAndClicks, EveryKeyOfABatchActsOnceInItsOrder) {
    struct Case {
        const char* what;
        const char* initial;
        std::function<void()> push;
        const char* after;
        int entered;
    };
    const Case cases[] = {
        {"five BackSpace taps", "abcdefgh",
         [&] {
             for (int i = 0; i < 5; ++i) push_tap(SDL_SCANCODE_BACKSPACE);
         },
         "abc", 0},
        {"Ctrl+A then BackSpace", "abcdefgh",
         [&] {
             push_key(SDL_SCANCODE_LCTRL, true, kCtrl);
             push_tap(SDL_SCANCODE_A, kCtrl);
             push_key(SDL_SCANCODE_LCTRL, false);
             push_tap(SDL_SCANCODE_BACKSPACE);
         },
         "", 0},
        {"Ctrl+A then a character", "abc",
         [&] {
             push_key(SDL_SCANCODE_LCTRL, true, kCtrl);
             push_tap(SDL_SCANCODE_A, kCtrl);
             push_key(SDL_SCANCODE_LCTRL, false);
             push_typed('x', SDL_SCANCODE_X);
         },
         "x", 0},
        {"typed, BackSpace, typed", "ab",
         [&] {
             push_typed('c', SDL_SCANCODE_C);
             push_tap(SDL_SCANCODE_BACKSPACE);
             push_typed('d', SDL_SCANCODE_D);
         },
         "abd", 0},
        {"Return tapped", "abc", [&] { push_tap(SDL_SCANCODE_RETURN); }, "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edit(c.initial);
        entered = 0;
        c.push();
        run_as_the_loop(draw());
        EXPECT_STREQ(text, c.after);
        EXPECT_EQ(entered, c.entered);
        EXPECT_FALSE(input.pending()) << "the loop rests with events still held";
    }
}

// A quick burst costs a frame a character, which the loop draws at once:
// the press of a key that types goes with the character before it.
TEST_F(KeysAndClicks, ATypedBurstTakesAFrameACharacter) {
    edit("");
    const std::function<void()> controls = draw();
    int frames = 0;
    push_text("select 12");
    frame([&] {
        controls();
        ++frames;
    });
    EXPECT_STREQ(text, "select 12");
    EXPECT_LE(frames, 10) << "frames for 9 characters";
}

// A popup open, Escape in one batch, then a click on a tab in the next:
// Escape closed the popup, so the click opens the tab at once.
TEST_F(KeysAndClicks, EscapeClosesAPopupAndTheNextClickActs) {
    struct Case {
        const char* what;
        ImRect KeysAndClicks::* opener;
        Uint8 button;
    };
    for (const Case& c : {Case{"a combo's list", &KeysAndClicks::combo, SDL_BUTTON_LEFT},
                          Case{"a context menu", &KeysAndClicks::row, SDL_BUTTON_RIGHT}}) {
        SCOPED_TRACE(c.what);
        run_as_the_loop(draw());
        push_click(tabs[0].GetCenter());
        run_as_the_loop(draw());
        ASSERT_EQ(tab, "Info");
        push_click((this->*c.opener).GetCenter(), c.button);
        run_as_the_loop(draw());
        ASSERT_EQ(GImGui->OpenPopupStack.Size, 1) << "the popup did not open";
        push_tap(SDL_SCANCODE_ESCAPE);
        run_as_the_loop(draw());
        EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << "Escape left the popup open";
        push_click(tabs[2].GetCenter());
        run_as_the_loop(draw());
        EXPECT_EQ(tab, "Space") << "the first click after Escape did not act";
    }
}

// A field in a popup being edited takes the first Escape: it reverts and
// lets go, and the popup stays; the next Escape closes the popup.
TEST_F(KeysAndClicks, EscapeRevertsAFieldInAPopupAndTheNextClosesThePopup) {
    picker.hour = 5;
    run_as_the_loop(draw());
    push_click(picker_button.GetCenter());
    run_as_the_loop(draw());
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1) << "the time picker did not open";
    ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    // Ctrl and a click make the hour field a text field; a typed hour goes straight in.
    const ImVec2 start = popup->DC.CursorStartPos;
    const ImVec2 hour{start.x + ImGui::GetFontSize(), start.y + ImGui::GetFrameHeight() * 0.5f};
    push_key(SDL_SCANCODE_LCTRL, true, kCtrl);
    push_click(hour);
    push_key(SDL_SCANCODE_LCTRL, false);
    push_typed('7', SDL_SCANCODE_7);
    run_as_the_loop(draw());
    ASSERT_EQ(GImGui->ActiveIdWindow, popup) << "the hour field is not being edited";
    ASSERT_EQ(int{picker.hour}, 7);

    push_tap(SDL_SCANCODE_ESCAPE);
    run_as_the_loop(draw());
    EXPECT_EQ(int{picker.hour}, 5) << "Escape left the typed hour";
    EXPECT_EQ(GImGui->ActiveId, 0u) << "the field is still being edited";
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 1) << "Escape in the field closed its popup";
    push_tap(SDL_SCANCODE_ESCAPE);
    run_as_the_loop(draw());
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << "the second Escape left the popup open";
}

// A plot takes the wheel from the page around it only once a frame has had
// the pointer over it: a turn that came with the move into the plot
// scrolled the page away under the pointer. The turn waits for the frame
// after the move.
TEST_F(KeysAndClicks, AWheelTurnedAsThePointerReachesAPlotZoomsThePlotNotThePage) {
    plot::PlotContext plots;
    const plot::LineSummary load{{{0, 0}, {10, 10}}};
    const plot::Line lines[] = {{"load", &load}};
    const auto page = [&] {
        ImGui::SetNextWindowPos({200, 100});
        ImGui::SetNextWindowSize({500, 300});
        ui::Window window("##page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Dummy({1, 40});
        plot::show_plot(plots, {"load", {}, {}, {}, {}}, lines);
        ImGui::Dummy({1, 600});
    };
    push_motion(50, 50, 0);
    run_as_the_loop(page);
    ASSERT_FALSE(plots.views.at("load").moved);
    push_motion(450, 300, 0);
    push_wheel(-1);
    run_as_the_loop(page);
    EXPECT_TRUE(plots.views.at("load").moved) << "the plot did not zoom";
    EXPECT_EQ(test::GuiHarness::window("##page")->Scroll.y, 0.0f) << "the page scrolled";
}

}  // namespace
}  // namespace velk::app
