#include "info_rows/value_text.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

namespace velk::info_rows {

std::string bool_text(bool value) { return value ? "true" : "false"; }

namespace {

template <class F>
std::string shortest_text(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The scientific form without a precision carries the shortest digits
    // that read back as the same float; they are then written out in fixed
    // notation (the fixed form of to_chars would print every exact digit of
    // large values: 1e20f as 100000002004087734272).
    std::array<char, 64> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    if (ec != std::errc{}) return fmt::format("{}", value);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
    const std::size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    const bool negative = !mantissa.empty() && mantissa.front() == '-';
    if (negative) mantissa.remove_prefix(1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // digits d0 d1 d2 ... stand for d0.d1d2... times ten to the `exponent`.
    const int point = exponent + 1;  // digits before the decimal point
    std::string out = negative ? "-" : "";
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace

std::string f32_text(float value) { return shortest_text(value); }
std::string f64_text(double value) { return shortest_text(value); }

std::string datetime_text(std::chrono::sys_seconds utc) {
    using namespace std::chrono;
    const sys_days day = floor<days>(utc);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> tod{utc - day};
    return fmt::format("{:04}-{:02}-{:02} {}:{}:{}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), tod.hours().count(),
                       tod.minutes().count(), tod.seconds().count());
}

}  // namespace velk::info_rows
