#pragma once
// Calendar arithmetic for the date picker, apart from drawing.
#include <array>
#include <chrono>
#include <string>

namespace velk::ui {

// The day numbers of a month laid out in six weeks of seven days, Monday
// first; 0 marks a cell outside the month.
std::array<unsigned, 42> month_grid(std::chrono::year_month month);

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
