#include "ui/wheel.h"

#include "support/gui_harness.h"
#include "ui/scope.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace velk::ui {
namespace {

// A page that scrolls both ways holding a row of tabs and, under it, a list
// that scrolls both ways on its own, as the bloat view's tables do.
struct Nested : ::testing::Test {
    test::GuiHarness gui{{900, 550}};
    ImGuiWindow* page = nullptr;
    ImGuiWindow* list = nullptr;

    void draw() {
        pass_wheel_past_area_ends();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        Window window{"W", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove};
        Child outer{"##page", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
        page = ImGui::GetCurrentWindow();
        ImGui::TextUnformatted("tabs");
        {
            Child inner{"##list", {300, 200}, true, ImGuiWindowFlags_HorizontalScrollbar};
            list = ImGui::GetCurrentWindow();
            for (int i = 0; i < 60; ++i) ImGui::Text("row %d of a list wider than its area, and wider still", i);
        }
        ImGui::Dummy({700, 150});
    }
    void frames(int n) { gui.frames(n, [&] { draw(); }); }
    // Over the part of the list that the page shows.
    void point_at_list() {
        gui.move_mouse({std::max(list->InnerRect.Min.x, page->InnerRect.Min.x) + 30,
                        std::max(list->InnerRect.Min.y, page->InnerRect.Min.y) + 20});
        frames(2);
    }
    void wheel(float turn, bool shift) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = shift;
        io.MouseWheel = turn;
        frames(1);
        io.KeyShift = false;
        frames(2);
    }
};

TEST_F(Nested, TheWheelScrollsTheListThenThePageOnceTheListIsAtItsEnd) {
    struct Case {
        const char* name;
        bool shift;
        float turn;
        bool list_at_end;  // already at its end in the turn's direction
    };
    const Case cases[] = {
        {"up inside the list", false, 1.0f, false},
        {"up at the list's top", false, 1.0f, true},
        {"down inside the list", false, -1.0f, false},
        {"down at the list's foot", false, -1.0f, true},
        {"sideways inside the list", true, -1.0f, false},
        {"sideways at the list's right end", true, -1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames(3);
        const int axis = c.shift ? 0 : 1;
        ASSERT_GT(list->ScrollMax[axis], 0.0f);
        ASSERT_GT(page->ScrollMax[axis], 0.0f);
        // The list's end lies in the turn's direction: up and left lead to 0.
        const bool towards_zero = c.turn > 0.0f;
        const float list_at = towards_zero ? 0.0f : 1e6f;  // clamped to the end
        const float list_from = c.list_at_end ? list_at : list->ScrollMax[axis] * 0.5f;
        // The page has room to move in the turn's direction.
        const float page_from = page->ScrollMax[axis] * 0.5f;
        // Twice: the first scroll may bring a scroll bar that moves the end.
        for (int settle = 0; settle < 2; ++settle) {
            if (axis == 0) {
                ImGui::SetScrollX(list, list_from);
                ImGui::SetScrollX(page, page_from);
            } else {
                ImGui::SetScrollY(list, list_from);
                ImGui::SetScrollY(page, page_from);
            }
            frames(2);
        }
        point_at_list();
        const float list_before = list->Scroll[axis], page_before = page->Scroll[axis];
        wheel(c.turn, c.shift);
        // A turn moves an area by lines; a point is the rounding of its end.
        const float list_moved = list->Scroll[axis] - list_before, page_moved = page->Scroll[axis] - page_before;
        if (c.list_at_end) {
            EXPECT_LE(std::fabs(list_moved), 1.0f);
            EXPECT_GT(std::fabs(page_moved), 10.0f) << "the page takes the turn";
            EXPECT_EQ(page_moved < 0.0f, towards_zero) << "in the turn's direction";
        } else {
            EXPECT_GT(std::fabs(list_moved), 10.0f);
            EXPECT_EQ(page_moved, 0.0f) << "the list keeps the turn";
        }
    }
}

// ImGui keeps the wheel on the list for a while after a turn; the page goes
// on taking turn after turn until it reaches its own end, the tab row.
TEST_F(Nested, RepeatedTurnsAtTheListsTopBringTheTabRowBack) {
    frames(3);
    ImGui::SetScrollY(page, page->ScrollMax.y);
    frames(2);
    point_at_list();
    ASSERT_GT(page->Scroll.y, 0.0f);
    for (int turn = 0; turn < 40 && page->Scroll.y > 0.0f; ++turn) wheel(1.0f, false);
    EXPECT_EQ(page->Scroll.y, 0.0f) << "the tab row is in view again";
    EXPECT_EQ(list->Scroll.y, 0.0f);
}

}  // namespace
}  // namespace velk::ui
