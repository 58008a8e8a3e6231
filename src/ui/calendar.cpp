/*
 * Lays out months, numbers weeks and shifts dates with std::chrono calendar types, keeping no
 * state between calls. iso_week and add_months first pass their date through valid_date, while the
 * grid functions answer a month that is not ok with zeros.
 */
#include "ui/calendar.h"

#include <fmt/format.h>

#include <algorithm>

namespace velk::ui {

using namespace std::chrono;

std::array<unsigned, 42> month_grid(year_month month) {
    std::array<unsigned, 42> grid{};
    if (!month.ok()) return grid;
    const weekday first{sys_days{month / 1}};
    // Sunday encodes as 0 and becomes 6; even then 31 days end at index 36, inside the 42 cells.
    const unsigned offset = (first.c_encoding() + 6) % 7;  // Monday = 0
    const unsigned last = static_cast<unsigned>((month / std::chrono::last).day());
    for (unsigned d = 1; d <= last; ++d) grid[offset + d - 1] = d;
    return grid;
}

unsigned iso_week(year_month_day date) {
    date = valid_date(date);
    const sys_days day_of{date};
    // The Thursday of the date's week decides the week's year.
    const sys_days thursday = day_of - days{(weekday{day_of}.iso_encoding() + 6) % 7} + days{3};
    const year_month_day t{thursday};
    const sys_days first_of_year{t.year() / January / 1};
    // For 3 January 2021 the Thursday is 31 December 2020, day 365 counted from 0, and 365 / 7 + 1
    // = 53.
    return static_cast<unsigned>((thursday - first_of_year).count() / 7 + 1);
}

std::array<unsigned, 6> week_numbers(year_month month) {
    std::array<unsigned, 6> weeks{};
    if (!month.ok()) return weeks;
    const auto grid = month_grid(month);
    for (std::size_t row = 0; row < weeks.size(); ++row)
        for (std::size_t col = 0; col < 7; ++col)
            if (const unsigned d = grid[row * 7 + col]) {
                // One day settles the row, since Monday to Sunday is a single ISO week.
                weeks[row] = iso_week(month / day{d});
                break;
            }
    return weeks;
}

year_month_day valid_date(year_month_day date) {
    const int m = std::clamp(static_cast<int>(static_cast<unsigned>(date.month())), 1, 12);
    const year_month ym{date.year(), month{static_cast<unsigned>(m)}};
    // Needs the month clamped above: the last day of a month outside 1..12 is unspecified.
    const unsigned last = static_cast<unsigned>((ym / std::chrono::last).day());
    const unsigned d = std::clamp(static_cast<unsigned>(date.day()), 1u, last);
    return ym / day{d};
}

year_month_day add_months(year_month_day date, int months) {
    date = valid_date(date);
    // Carries over into the year; the day joins only once the target month's length is known.
    const year_month ym = year_month{date.year(), date.month()} + std::chrono::months{months};
    const unsigned last = static_cast<unsigned>((ym / std::chrono::last).day());
    return ym / day{std::min(static_cast<unsigned>(date.day()), last)};
}

std::string iso_date(year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace velk::ui
