#include "ui/calendar.h"

#include <fmt/format.h>

#include <algorithm>

namespace velk::ui {

using namespace std::chrono;

std::array<unsigned, 42> month_grid(year_month month) {
    std::array<unsigned, 42> grid{};
    if (!month.ok()) return grid;
    const weekday first{sys_days{month / 1}};
    const unsigned offset = (first.c_encoding() + 6) % 7;  // Monday = 0
    const unsigned last = static_cast<unsigned>((month / std::chrono::last).day());
    for (unsigned d = 1; d <= last; ++d) grid[offset + d - 1] = d;
    return grid;
}

year_month_day valid_date(year_month_day date) {
    const int m = std::clamp(static_cast<int>(static_cast<unsigned>(date.month())), 1, 12);
    const year_month ym{date.year(), month{static_cast<unsigned>(m)}};
    const unsigned last = static_cast<unsigned>((ym / std::chrono::last).day());
    const unsigned d = std::clamp(static_cast<unsigned>(date.day()), 1u, last);
    return ym / day{d};
}

year_month_day add_months(year_month_day date, int months) {
    date = valid_date(date);
    const year_month ym = year_month{date.year(), date.month()} + std::chrono::months{months};
    const unsigned last = static_cast<unsigned>((ym / std::chrono::last).day());
    return ym / day{std::min(static_cast<unsigned>(date.day()), last)};
}

std::string iso_date(year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace velk::ui
