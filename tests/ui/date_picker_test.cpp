#include "ui/date_picker.h"

#include "support/gui_harness.h"
#include "ui/calendar.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace velk::ui {
namespace {

using namespace std::chrono;

TEST(CalendarWeeks, IsoWeekNumbersAcrossYearEnds) {
    struct Case {
        year_month_day date;
        unsigned week;
    };
    const Case cases[] = {
        {2021y / January / 3, 53},   // a Sunday still in 2020's last week
        {2021y / January / 4, 1},    // the Monday of the week with the first Thursday
        {2020y / December / 31, 53},
        {2024y / December / 30, 1},  // already week 1 of 2025
        {2024y / December / 29, 52},
        {2026y / January / 1, 1},    // a Thursday: its week is week 1
        {2027y / January / 1, 53},   // a Friday: 2026 has 53 weeks
        {2026y / December / 15, 51},
        {2024y / February / 30, 9},  // pulled to 29 February first
    };
    for (const Case& c : cases) EXPECT_EQ(iso_week(c.date), c.week) << iso_date(c.date);

    // One number per row of the month's grid; rows without its days get none.
    EXPECT_EQ(week_numbers(2024y / May), (std::array<unsigned, 6>{18, 19, 20, 21, 22, 0}));
    EXPECT_EQ(week_numbers(2021y / January), (std::array<unsigned, 6>{53, 1, 2, 3, 4, 0}));
    EXPECT_EQ(week_numbers(2021y / February), (std::array<unsigned, 6>{5, 6, 7, 8, 0, 0}));
    EXPECT_EQ(week_numbers(year{2024} / month{13}), (std::array<unsigned, 6>{}));
}

struct DatePickerGui : ::testing::Test {
    test::GuiHarness gui;
    year_month_day date = 2024y / May / 1;
    bool changed = false;
    ImVec2 button;
    ImGuiWindow* popup = nullptr;

    void draw() {
        Window w("d", nullptr, ImGuiWindowFlags_NoSavedSettings);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        button = {a.x + 10, a.y + ImGui::GetFrameHeight() / 2};
        changed = date_picker("date_from", date) || changed;
        Id salt{"date_from"};
        popup = test::GuiHarness::window(fmt::format("##Popup_{:08x}", ImGui::GetID("date_popup")));
    }
    std::function<void()> frame_fn() {
        return [this] { draw(); };
    }
    void open() {
        gui.frame(frame_fn());
        gui.click(button, frame_fn());
        gui.frame(frame_fn());
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->Active);
    }
    // Opens the selector `combo` of the calendar and picks its entry `item`.
    void pick(const char* combo, const std::string& item) {
        gui.activate(ImHashStr(combo, 0, popup->ID), frame_fn());
        gui.frame(frame_fn());
        ImGuiWindow* list = test::GuiHarness::window("##Combo_01");
        ASSERT_NE(list, nullptr) << combo;
        ASSERT_TRUE(list->Active) << combo;
        gui.activate(ImHashStr(item.c_str(), 0, list->ID), frame_fn());
        gui.frame(frame_fn());
    }
};

TEST_F(DatePickerGui, YearAndMonthSelectorsPageTheCalendarWithoutChangingTheDate) {
    open();
    pick("##year", "2025");
    pick("##month", "February");
    EXPECT_FALSE(changed);
    EXPECT_EQ(date, 2024y / May / 1);
    ASSERT_TRUE(popup->Active);

    // The grid now shows February 2025, which starts on a Saturday: the 15th
    // sits in cell 19, under the week number column.
    const ImGuiID table = ImHashStr("##days", 0, popup->ID);
    const int index = 19;
    gui.activate(ImHashStr("15", 0, ImHashData(&index, sizeof index, table)), frame_fn());
    gui.frame(frame_fn());
    EXPECT_TRUE(changed);
    EXPECT_EQ(date, 2025y / February / 15);
    EXPECT_FALSE(popup->Active);
}

TEST_F(DatePickerGui, TheDaySelectorChoosesAndClosesTheWholeCalendar) {
    open();
    pick("##day", "20");
    EXPECT_TRUE(changed);
    EXPECT_EQ(date, 2024y / May / 20);
    EXPECT_FALSE(popup->Active) << "the calendar closes, not only the day list";
}

}  // namespace
}  // namespace velk::ui
