/*
 * Turns moments into a date and time of day in local time, formats them and lets the user edit the
 * time in a popup. The factories chain: now() calls at(), which calls from_local(), and a failed
 * conversion leaves the default 1970 picker. Both from_local() and the drag fields store through
 * clamp_time_field(), which keeps the parts in range.
 */
#include "ui/time_picker.h"

#include "ui/buttons.h"
#include "ui/scope.h"

#include <fmt/format.h>

#include <algorithm>

namespace velk::ui {

using namespace std::chrono;

std::uint8_t clamp_time_field(long long value, int max) {
    // Clamped while still wide: with max 59, 300 gives 59, where narrowing first would give 44.
    return static_cast<std::uint8_t>(std::clamp<long long>(value, 0, max));
}

TimePicker TimePicker::from_local(const std::tm& t) {
    TimePicker p;
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    const year_month_day date{year{t.tm_year + 1900}, month{static_cast<unsigned>(t.tm_mon + 1)},
                              day{static_cast<unsigned>(t.tm_mday)}};
    if (!date.ok()) return p;
    p.date = date;
    p.hour = clamp_time_field(t.tm_hour, 23);
    p.minute = clamp_time_field(t.tm_min, 59);
    p.second = clamp_time_field(t.tm_sec, 59);  // a leap second shows as :59
    return p;
}

TimePicker TimePicker::now() { return at(system_clock::to_time_t(system_clock::now())); }

TimePicker TimePicker::at(std::time_t t) {
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return TimePicker{};
    return from_local(local);
}

TimePicker TimePicker::start_of_day(const TimePicker& end) {
    TimePicker p;
    p.id = "ts_from";
    // Only the day is taken over; the time stays at its default of 00:00:00.
    p.date = end.date;
    return p;
}

std::string TimePicker::caption() const { return fmt::format("{:02}:{:02}:{:02}", hour, minute, second); }

std::string TimePicker::to_string() const {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), hour, minute, second);
}

namespace {

void time_field(const char* key, std::uint8_t& field, int max) {
    // DragInt edits an int, so the byte is copied out and written back only on a change.
    int value = field;
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 2.5f);
    // AlwaysClamp also limits typed input (99 -> 59, -5 -> 0).
    if (ImGui::DragInt(key, &value, 0.25f, 0, max, "%02d", ImGuiSliderFlags_AlwaysClamp))
        field = clamp_time_field(value, max);
}

}  // namespace

bool TimePicker::show(TimePicker& picker) {
    // The ID comes from the picker's address, which is stable for the life
    // of the view that owns it; the caption changes with every edit.
    Id scope{&picker};
    // ImGui takes the ID from "###" on, so the button stays the same item while its caption
    // changes. The label is built before the fields are drawn, so an edit shows in it from the
    // next frame.
    const std::string label = picker.caption() + "###time";
    PopupButton button(label.c_str(), "time_popup");
    if (button) {
        time_field("##hour", picker.hour, 23);
        ImGui::SameLine();
        ImGui::TextUnformatted(":");
        ImGui::SameLine();
        time_field("##minute", picker.minute, 59);
        ImGui::SameLine();
        ImGui::TextUnformatted(":");
        ImGui::SameLine();
        time_field("##second", picker.second, 59);
    }
    return button.clicked();
}

}  // namespace velk::ui
