#pragma once
// Calendar arithmetic for the date picker, apart from drawing.
#include <array>
#include <chrono>
#include <string>

namespace velk::ui {

// The day numbers of a month laid out in six weeks of seven days, Monday
// first; 0 marks a cell outside the month.
std::array<unsigned, 42> month_grid(std::chrono::year_month month);

// The ISO 8601 week number (1 to 53) of `date`: weeks start on Monday, and
// week 1 is the one holding the year's first Thursday, so 3 January 2021 is
// in week 53 and 30 December 2024 in week 1.
unsigned iso_week(std::chrono::year_month_day date);

// The ISO week number of each row of `month_grid(month)`, 0 for a row that
// holds no day of the month.
std::array<unsigned, 6> week_numbers(std::chrono::year_month month);

// Saturday and Sunday: the last two columns of the Monday-first grid.
constexpr bool weekend_column(int column) { return column == 5 || column == 6; }

// `date` moved by whole months (negative goes back); a day past the end of
// the target month becomes its last day (31 January + 1 month = 29 February
// in a leap year).
std::chrono::year_month_day add_months(std::chrono::year_month_day date, int months);

// A valid date: an invalid one (30 February, month 13) is pulled to the
// nearest valid day of its month, the month into 1..12.
std::chrono::year_month_day valid_date(std::chrono::year_month_day date);

// "%Y-%m-%d": at least four year digits, two for month and day.
std::string iso_date(std::chrono::year_month_day date);

}  // namespace velk::ui
