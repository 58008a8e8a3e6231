/*
 * Draws the message log in a window of fixed place and size and checks what reaches the screen.
 * Each test fills the agent's messages and runs a few frames; the fixture's draw function captures
 * the logged text anew on each one. Text checks read that capture, while checks on column width,
 * scrolling and tooltips read ImGui's internal state, which is valid once a frame has run.
 */
#include "app/message_log.h"

#include "support/draw_room.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "ui/shown_text.h"
#include "ui/scope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace velk::app {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct MessageLog : ::testing::Test {
    test::GuiHarness gui;
    agent::Agent agent;
    std::string text;

    // The buffer is copied before LogFinish, which empties it. Assigning rather than appending
    // leaves the text of the last frame alone.
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos({0, 600});
        ImGui::SetNextWindowSize({1280, 120});
        ui::Window w("##log_panel", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::LogToBuffer(0);
        show_message_log(agent, info_rows::english());
        text.assign(GImGui->LogBuffer.begin(), GImGui->LogBuffer.end());
        ImGui::LogFinish();
    };

    // A child window's full name also holds its parent's name and an id, hence the search for a
    // part of it. Null until the log has been drawn once.
    static ImGuiWindow* scroll_area() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("##message_log") != std::string_view::npos) return w;
        return nullptr;
    }
};

TEST_F(MessageLog, CodesShowAsNumbersExceptSuccess) {
    agent.messages = {{"OK", 0}, {"relation does not exist", 42}, {"settings %s {} ## file", -1}};
    gui.frames(2, draw);
    const std::string ok = info_rows::icon("ok");
    EXPECT_THAT(text, HasSubstr(ok));
    EXPECT_THAT(text, HasSubstr("OK"));
    // This would match any code ending in 0 as well, so the other codes here are 42 and -1.
    EXPECT_THAT(text, Not(HasSubstr("0 ")));
    EXPECT_THAT(text, HasSubstr("42"));
    EXPECT_THAT(text, HasSubstr("relation does not exist"));
    EXPECT_THAT(text, HasSubstr("-1"));
    // Neither taken as a format string nor cut at "##", where ImGui ends the visible part of a
    // label.
    EXPECT_THAT(text, HasSubstr("settings %s {} ## file"));
    // Oldest at the top.
    EXPECT_LT(text.find("OK"), text.find("relation"));
    EXPECT_LT(text.find("relation"), text.find("settings"));
}

TEST_F(MessageLog, TheCodeColumnFitsTheLongestCode) {
    agent.messages = {{"OK", 0}, {"lowest", std::numeric_limits<std::int64_t>::min()}};
    gui.frames(3, draw);
    // With one table in the pool, index 0 is sure to be the log's.
    ASSERT_EQ(GImGui->Tables.GetBufSize(), 1);
    const ImGuiTable* table = GImGui->Tables.GetByIndex(0);
    EXPECT_GE(table->Columns[0].WidthGiven, ImGui::CalcTextSize("-9223372036854775808").x);
    EXPECT_THAT(text, HasSubstr("-9223372036854775808"));
}

TEST_F(MessageLog, MultiLineTextKeepsRowsOneLineHigh) {
    agent.messages = {{"first line\nsecond line", 7}, {"next", 8}};
    gui.frames(2, draw);
    EXPECT_THAT(text, HasSubstr("first line"));
    EXPECT_THAT(text, Not(HasSubstr("second line")));
    EXPECT_THAT(text, HasSubstr("next"));
}

TEST_F(MessageLog, NewEntriesScrollIntoViewOnlyWhileAtTheBottom) {
    // The newest row is drawn whole inside the view, not only scrolled to, also
    // where the list's first rows lie above the screen's top edge (50 entries).
    const auto newest_whole = [&](std::string_view glyphs) {
        const ImGuiWindow* area = scroll_area();
        return area && test::drawn_whole_inside("##log_panel/##message_log", glyphs, area->InnerClipRect);
    };
    for (const int count : {20, 50}) {
        agent.messages.clear();
        for (int i = 0; i < count; ++i) agent.messages.push_back({"entry " + std::to_string(i), i + 1});
        gui.frames(3, draw);
        ImGuiWindow* area = scroll_area();
        ASSERT_NE(area, nullptr);
        ASSERT_GT(area->ScrollMax.y, 0.0f);
        EXPECT_EQ(area->Scroll.y, area->ScrollMax.y) << "starts at the newest entry of " << count;
        // A space draws no glyph, so "entry 19" is looked up as "entry19".
        EXPECT_TRUE(newest_whole("entry" + std::to_string(count - 1))) << count << " entries";
    }
    ImGuiWindow* area = scroll_area();

    // The limit must grow as well: without that, a view still at its old end would pass the
    // equality check though the new row was missing.
    const float max_before = area->ScrollMax.y;
    agent.messages.push_back({"newest", 99});
    gui.frames(2, draw);
    EXPECT_GT(area->ScrollMax.y, max_before);
    EXPECT_EQ(area->Scroll.y, area->ScrollMax.y);
    EXPECT_TRUE(newest_whole("newest"));

    // Scrolled up with the wheel, the view stays where the operator put it.
    gui.move_mouse({640, 660});
    // Far more than the list's height, so the scroll is clamped to exactly 0 at the top.
    ImGui::GetIO().MouseWheel = 100.0f;
    gui.frame(draw);
    ImGui::GetIO().MouseWheel = 0.0f;
    gui.frame(draw);
    ASSERT_EQ(area->Scroll.y, 0.0f);
    agent.messages.push_back({"unseen", 100});
    gui.frames(2, draw);
    EXPECT_EQ(area->Scroll.y, 0.0f);
}

TEST_F(MessageLog, AFiftyMegabyteMessageReachesTheToolkitBoundedAlsoOnHover) {
    agent.messages = {{std::string(50u << 20, 'm') + "\nsecond line", 7}};
    const auto bounded = [] {
        const test::DrawRoom room = test::draw_room();
        EXPECT_LT(room.vertices, test::kBoundedVertices);
        EXPECT_LT(room.indices, test::kBoundedIndices);
    };
    gui.frame(draw);
    bounded();
    EXPECT_THAT(text, HasSubstr(std::string(ui::cut_mark())));
    // The 64 bytes leave room for what the row shows beside the cut message, such as its code.
    EXPECT_LT(text.size(), ui::kShownLineBytes + 64);
    // Hovered, the row shows the rest in a tooltip, bounded too. (A tooltip
    // ends the text log, so the tooltip itself is told by its window.)
    gui.move_mouse({200, 612});
    gui.frame(draw);
    bounded();
    const ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
    ASSERT_NE(tip, nullptr);
    // ImGui keeps a window after it was last shown, so finding it is not enough; Active tells that
    // this frame drew it.
    EXPECT_TRUE(tip->Active);
}

}  // namespace
}  // namespace velk::app
