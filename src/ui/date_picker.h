#pragma once
// A date button ("%Y-%m-%d") that toggles a calendar popup below it; the
// date is changed in place when a day is chosen. `id_salt` is a fixed key of
// ours ("date_from"). True in the frame the date changed.
#include <chrono>

namespace velk::ui {

// Weekday headings, Monday first; English when none are given.
struct WeekdayNames {
    const char* names[7];
};

bool date_picker(const char* id_salt, std::chrono::year_month_day& date, const WeekdayNames* weekdays = nullptr);

}  // namespace velk::ui
