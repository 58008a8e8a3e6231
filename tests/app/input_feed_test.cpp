#include "app/input_feed.h"

#include "app/app.h"
#include "support/repaint_counter.h"
#include "support/sdl_input.h"
#include "ui/scope.h"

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
// field, a combo, a button with a context menu and three tabs, each of them
// the kind of control a dropped key or click was seen to miss.
struct KeysAndClicks : test::SdlInput {
    App app = create_app();
    test::RepaintCounter repaints;
    net::RepaintContext repaint = repaints.context();

    int field_key = 0;  // a new key is a new field, with no edit of ImGui's own
    char text[64] = {};
    int entered = 0;  // frames in which the field reported Return
    std::string tab;  // the tab shown
    ImGuiID field_id = 0;
    ImRect field, combo, row;
    std::vector<ImRect> tabs;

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

}  // namespace
}  // namespace velk::app
