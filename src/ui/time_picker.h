#pragma once
// One bound of a time range (the log and metrics views): a day and a time of
// day. Owned by value by the view; `TimePicker::show` edits the time of day,
// a `date_picker` beside it the date. GUI thread only.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace velk::ui {

struct TimePicker {
    std::string id = "ts_to";
    std::chrono::year_month_day date{std::chrono::year{1970}, std::chrono::month{1}, std::chrono::day{1}};
    std::uint8_t hour = 0;    // 0..23
    std::uint8_t minute = 0;  // 0..59
    std::uint8_t second = 0;  // 0..59

    // Local date and time of day now, whole seconds, id "ts_to". A clock the
    // calendar cannot represent gives 1970-01-01 00:00:00.
    static TimePicker now();
    // The same for the moment `t`, read in local time when called.
    static TimePicker at(std::time_t t);
    // The same from a broken-down local time (what `now` reads).
    static TimePicker from_local(const std::tm& local);
    // Midnight at the start of `end`'s day, id "ts_from": the start of range
    // that goes with an end picker.
    static TimePicker start_of_day(const TimePicker& end);

    // The button caption: "HH:MM:SS", two digits each.
    std::string caption() const;
    // "YYYY-MM-DD HH:MM:SS", every part after the year zero-padded to two
    // digits, the year to four: the wall-clock time chosen, no zone.
    std::string to_string() const;

    // A button with the caption that toggles a popup below it holding three
    // drag fields (hour, minute, second; 0.25 per point) separated by ":".
    // Edits go straight into the fields. True when the button was clicked.
    static bool show(TimePicker& picker);
};

// A value typed or dragged into one of the fields, limited to 0..max first
// and then stored (the drag fields work on whole numbers).
std::uint8_t clamp_time_field(long long value, int max);

}  // namespace velk::ui
