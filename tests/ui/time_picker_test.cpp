/*
 * Checks the time picker first as plain values (captions, clamping, calendar grids) and then as
 * drawn widgets driven by simulated mouse and keyboard input. The fixture holds a start and an end
 * picker that every `draw()` puts side by side, recording where their buttons are so that later
 * clicks can aim at them. Open flags are read before the pickers are drawn, so a test has to run
 * one more frame after a click before it looks at them. Popups are found by rebuilding the ImGui
 * IDs they are named by, which works just inside the same window and ID scope.
 */
#include "ui/time_picker.h"

#include "support/gui_harness.h"
#include "ui/calendar.h"
#include "ui/date_picker.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace velk::ui {
namespace {

using namespace std::chrono;

// Takes calendar numbers and stores them with the offsets of `std::tm`: 2024, 5, 1 becomes
// `tm_year` 124, `tm_mon` 4, `tm_mday` 1. Nothing is normalised, so an impossible date such as 30
// February reaches the picker as it is.
std::tm local(int y, int mon, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

TEST(TimePickerModel, CaptionsAndTimestampsAreZeroPadded) {
    const TimePicker end = TimePicker::from_local(local(2024, 5, 1, 7, 3, 9));
    EXPECT_EQ(end.id, "ts_to");
    EXPECT_EQ(end.caption(), "07:03:09");
    EXPECT_EQ(end.to_string(), "2024-05-01 07:03:09");
    const TimePicker start = TimePicker::start_of_day(end);
    EXPECT_EQ(start.id, "ts_from");
    EXPECT_EQ(start.date, end.date);
    EXPECT_EQ(start.caption(), "00:00:00");
    // A year below 1000 gives a negative `tm_year` (987 - 1900 = -913) and must still print with
    // four digits.
    EXPECT_EQ(TimePicker::from_local(local(987, 12, 31, 23, 59, 59)).to_string(), "0987-12-31 23:59:59");
    // A broken-down time outside the calendar falls back to the epoch.
    EXPECT_EQ(TimePicker::from_local(local(2024, 2, 30, 1, 1, 1)).to_string(), "1970-01-01 00:00:00");
    const TimePicker now = TimePicker::now();
    EXPECT_TRUE(now.date.ok());
    EXPECT_LE(now.hour, 23);
}

TEST(TimePickerModel, FieldsClampBeforeTheyAreStored) {
    EXPECT_EQ(clamp_time_field(99, 59), 59);
    EXPECT_EQ(clamp_time_field(-3, 59), 0);
    EXPECT_EQ(clamp_time_field(24, 23), 23);
    EXPECT_EQ(clamp_time_field(300, 23), 23) << "no wrap through the 8-bit field";
}

TEST(Calendar, GridsAndMonthSteps) {
    // March 2024 starts on a Friday: four blanks, then 1..31.
    const auto grid = month_grid(2024y / March);
    // Weeks start on Monday, so a day's cell is the month's leading blanks plus the day minus one:
    // 31 March is 4 + 30 = 34. Blank cells hold 0, before the first day and after the last.
    EXPECT_EQ(grid[3], 0u);
    EXPECT_EQ(grid[4], 1u);
    EXPECT_EQ(grid[4 + 30], 31u);
    EXPECT_EQ(grid[4 + 31], 0u);
    // A month starting on Monday has no leading blank.
    EXPECT_EQ(month_grid(2024y / January)[0], 1u);
    // When the target month lacks the day, its last day is taken, 29 or 28 February depending on
    // the leap year.
    EXPECT_EQ(add_months(2024y / January / 31, 1), 2024y / February / 29);
    EXPECT_EQ(add_months(2023y / January / 31, 1), 2023y / February / 28);
    EXPECT_EQ(add_months(2024y / January / 15, -1), 2023y / December / 15);
    EXPECT_EQ(valid_date(2024y / February / 30), 2024y / February / 29);
    EXPECT_EQ(iso_date(987y / May / 1), "0987-05-01");
}

struct TimePickerGui : ::testing::Test {
    test::GuiHarness gui;
    TimePicker from = TimePicker::start_of_day(TimePicker::from_local(local(2024, 5, 1, 13, 45, 10)));
    TimePicker to = TimePicker::from_local(local(2024, 5, 1, 13, 45, 10));
    ImVec2 from_button, to_button;
    bool from_open = false, to_open = false;

    // Must be called inside window "t": `GetID` hashes the label on top of the current ID stack,
    // and the picker's address pushed here is what keeps the two "time_popup" IDs apart.
    static bool popup_open(const TimePicker& p) {
        Id scope{&p};
        return ImGui::IsPopupOpen(ImGui::GetID("time_popup"), ImGuiPopupFlags_None);
    }

    void draw() {
        Window w("t", nullptr, ImGuiWindowFlags_NoSavedSettings);
        from_open = popup_open(from);
        to_open = popup_open(to);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        // Each popup is drawn right after its button, so the rect is read
        // before the call from the cursor position and the frame height.
        from_button = {a.x + 10, a.y + ImGui::GetFrameHeight() / 2};
        TimePicker::show(from);
        ImGui::SameLine(0, 40);
        const ImVec2 b = ImGui::GetCursorScreenPos();
        to_button = {b.x + 10, b.y + ImGui::GetFrameHeight() / 2};
        TimePicker::show(to);
    }
    // The closure keeps a pointer to the fixture, so each frame the harness runs with it refreshes
    // the button positions and open flags.
    std::function<void()> frame_fn() {
        return [this] { draw(); };
    }
    void frame() { gui.frame(frame_fn()); }

    // Centre of the n-th drag field (0 hour, 1 minute, 2 second) of an open
    // popup, from the popup window's position and the fields' fixed widths.
    ImVec2 field(const TimePicker& p, int n) {
        // The popup must already be open. This runs a frame of its own, and beginning "t" a second
        // time in it appends to the same window, so the ID comes out as it does in `draw()`.
        ImGuiWindow* popup = nullptr;
        gui.frame([&] {
            draw();
            Window w("t", nullptr, ImGuiWindowFlags_NoSavedSettings);
            Id scope{&p};
            popup = test::GuiHarness::window(fmt::format("##Popup_{:08x}", ImGui::GetID("time_popup")));
        });
        EXPECT_NE(popup, nullptr);
        // `ASSERT_NE` cannot be used in a function that returns a value, so this check stops a
        // missing popup from being dereferenced.
        if (!popup) return {};
        const ImGuiStyle& s = ImGui::GetStyle();
        const float w = ImGui::GetFontSize() * 2.5f;
        const float colon = ImGui::CalcTextSize(":").x;
        // Neighbouring fields are one field, one colon and two item spacings apart. With a font
        // size of 16 a field is 40 wide, and the centre of field 0 lies 20 past the padding.
        const float x = popup->Pos.x + s.WindowPadding.x + n * (w + colon + 2 * s.ItemSpacing.x) + w / 2;
        return {x, popup->Pos.y + s.WindowPadding.y + ImGui::GetFrameHeight() / 2};
    }
};

TEST_F(TimePickerGui, ButtonTogglesItsOwnPopupAndAClickOutsideClosesIt) {
    frame();
    gui.click(from_button, frame_fn());
    frame();
    EXPECT_TRUE(from_open);
    EXPECT_FALSE(to_open) << "each picker has its own popup";
    gui.click(from_button, frame_fn());
    frame();
    EXPECT_FALSE(from_open) << "a second click on the button closes it";

    gui.click(to_button, frame_fn());
    frame();
    EXPECT_TRUE(to_open);
    EXPECT_FALSE(from_open);
    gui.click({900, 700}, frame_fn());
    frame();
    EXPECT_FALSE(to_open) << "a click outside closes it";
}

TEST_F(TimePickerGui, DraggingStopsAtTheEndsOfTheRange) {
    // Both values start one step from the end they are dragged towards, so 200 pixels of travel
    // would carry them past it without the clamp.
    to.hour = 22;
    to.minute = 1;
    frame();
    gui.click(to_button, frame_fn());
    ImVec2 hour = field(to, 0);
    gui.move_mouse(hour);
    frame();
    gui.press_mouse();
    // The drag is spread over frames because ImGui turns the mouse movement of each frame into a
    // change of value.
    for (int i = 1; i <= 20; ++i) {
        gui.move_mouse({hour.x + 10.0f * i, hour.y});
        frame();
    }
    gui.release_mouse();
    frame();
    EXPECT_EQ(to.hour, 23);

    const ImVec2 minute = field(to, 1);
    gui.move_mouse(minute);
    frame();
    gui.press_mouse();
    for (int i = 1; i <= 20; ++i) {
        gui.move_mouse({minute.x - 10.0f * i, minute.y});
        frame();
    }
    gui.release_mouse();
    frame();
    EXPECT_EQ(to.minute, 0);
    EXPECT_EQ(to.caption(), "23:00:10");
    EXPECT_EQ(to.date, 2024y / May / 1) << "editing the time never touches the date";
    EXPECT_EQ(to.id, "ts_to");
}

TEST_F(TimePickerGui, TypedValuesAreClamped) {
    frame();
    gui.click(to_button, frame_fn());
    const auto type_into = [&](int n, const char* text) {
        // A double click turns the drag field into a text input. Ctrl+A then selects the old
        // number so that typing replaces it, and Enter commits. Ctrl is let go before typing
        // because ImGui drops characters entered while it is held.
        gui.double_click(field(to, n), frame_fn());
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        gui.key(ImGuiKey_A, frame_fn());
        io.KeyCtrl = false;
        gui.type(text, frame_fn());
        gui.key(ImGuiKey_Enter, frame_fn());
        frame();
    };
    type_into(2, "99");
    EXPECT_EQ(to.second, 59);
    type_into(1, "-7");
    EXPECT_EQ(to.minute, 0);
    // The clamped minute borrows nothing from the hour.
    EXPECT_EQ(to.hour, 13);
}

TEST(DatePicker, ChoosingADayChangesTheDateAndClosesThePopup) {
    test::GuiHarness gui;
    year_month_day date = 2024y / May / 1;
    bool changed = false;
    ImVec2 button;
    ImGuiWindow* popup = nullptr;
    auto draw = [&] {
        Window w("d", nullptr, ImGuiWindowFlags_NoSavedSettings);
        const ImVec2 a = ImGui::GetCursorScreenPos();
        button = {a.x + 10, a.y + ImGui::GetFrameHeight() / 2};
        // The picker is called on the left of `||`: the other way round, it would no longer be
        // drawn once `changed` was true.
        changed = date_picker("date_from", date) || changed;
        Id salt{"date_from"};
        popup = test::GuiHarness::window(fmt::format("##Popup_{:08x}", ImGui::GetID("date_popup")));
    };
    gui.frame(draw);
    gui.click(button, draw);
    gui.frame(draw);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Active);
    EXPECT_FALSE(changed);

    // The day selectables live in the popup's "##days" table, each cell
    // under its index: May 2024 starts on a Wednesday, so the 15th is cell 16.
    const ImGuiID table = ImHashStr("##days", 0, popup->ID);
    const int index = 16;
    // Repeats ImGui's ID chain, each hash seeding the next: popup, table, the bytes of the cell
    // index, then the label.
    const ImGuiID day15 = ImHashStr("15", 0, ImHashData(&index, sizeof index, table));
    gui.activate(day15, draw);
    gui.frame(draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(date, 2024y / May / 15);
    EXPECT_FALSE(popup->Active) << "choosing a day closes the calendar";
}

}  // namespace
}  // namespace velk::ui
