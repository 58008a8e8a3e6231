// Where a button's popup opens: at the button, and inside the window
// wherever the button stands.
#include "support/gui_harness.h"
#include "ui/buttons.h"
#include "ui/scope.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <vector>

namespace velk::ui {
namespace {

const ImVec2 kDisplay{900, 550};

// A confirmation as wide as the backup one, at four corners of the window
// and in its middle: the popup lies inside the window, at its button,
// below it where there is room, else above, and toward the left where
// the right has no room. One that grows while open (a list of files that
// fills in) is placed again: from 2 lines to 14 it fits on neither side of
// its button and is moved inside the window, in every frame.
TEST(PopupButtonPlace, OpensAtItsButtonAndInsideTheWindowWhereverTheButtonStands) {
    struct Case {
        const char* what;
        ImVec2 at;  // the button's top left
        bool above, leftward;
        bool grows = false;
    };
    const Case cases[] = {
        {"top left", {10, 10}, false, false},
        {"top right", {800, 10}, false, true},
        {"bottom left", {10, 500}, true, false},
        {"bottom right", {800, 500}, true, true},
        {"middle", {400, 250}, false, false},
        {"grows", {10, 340}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::GuiHarness gui{kDisplay};
        ImRect button;
        ImGuiWindow* popup = nullptr;
        std::vector<ImVec2> shown_at;  // where each frame showed it
        int files = 1;                 // the lines under the question
        std::vector<ImRect> grown;     // where each frame showed it once grown
        const auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize(kDisplay);
            Window w("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::SetCursorScreenPos(c.at);
            PopupButton remove("Remove", "remove_popup");
            // Read while closed: once open, the last item is the popup's.
            if (!remove) {
                button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                return;
            }
            popup = ImGui::GetCurrentWindow();
            if (!popup->Hidden) shown_at.push_back(popup->Pos);
            if (!popup->Hidden && files > 1) grown.push_back(popup->Rect());
            ImGui::TextUnformatted("Are you sure to remove selected file?");
            for (int f = 0; f < files; ++f) ImGui::Text("20261215-0311%02dF", 40 + f);
            ImGui::TextUnformatted("");
            ImGui::Button("Remove##do");
        };
        gui.frames(2, draw);
        // Opened, closed by its button, and opened again: the second time
        // the toolkit knows the popup's window already.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
            if (round == 1) {
                gui.click(button.GetCenter(), draw);
                gui.frames(2, draw);
                ASSERT_FALSE(popup->Active) << "its button closes it";
                popup = nullptr;
                shown_at.clear();
            }
            gui.click(button.GetCenter(), draw);
            gui.frames(2, draw);
            ASSERT_NE(popup, nullptr) << "the click opens the popup";
            ASSERT_TRUE(popup->Active);
            const ImRect r = popup->Rect();
            EXPECT_GE(r.Min.x, 0.0f);
            EXPECT_GE(r.Min.y, 0.0f);
            EXPECT_LE(r.Max.x, kDisplay.x);
            EXPECT_LE(r.Max.y, kDisplay.y);
            EXPECT_GT(r.GetWidth(), 200.0f) << "the text whole";
            // Measured in a frame that hides it, then shown where it stays.
            EXPECT_FALSE(shown_at.empty());
            for (const ImVec2& at : shown_at) {
                EXPECT_EQ(at.x, r.Min.x);
                EXPECT_EQ(at.y, r.Min.y);
            }
            if (c.above)
                EXPECT_NEAR(r.Max.y, button.Min.y, 1.0f) << "above the button";
            else
                EXPECT_NEAR(r.Min.y, button.Max.y, 1.0f) << "below the button";
            if (c.leftward)
                EXPECT_NEAR(r.Max.x, button.Max.x, 1.0f) << "toward the left, ending with the button";
            else
                EXPECT_NEAR(r.Min.x, button.Min.x, 1.0f) << "toward the right, starting with the button";
            if (!c.grows) continue;
            files = 13;
            gui.frames(3, draw);
            files = 1;
            ASSERT_FALSE(grown.empty());
            for (const ImRect& g : grown) {
                EXPECT_GE(g.Min.y, 0.0f);
                EXPECT_LE(g.Max.y, kDisplay.y) << "grown to " << g.GetHeight() << " high";
            }
            EXPECT_GT(grown.back().GetHeight(), 350.0f) << "fourteen lines, too many for either side of the button";
            grown.clear();
            gui.frames(2, draw);
        }
    }
}

}  // namespace
}  // namespace velk::ui
