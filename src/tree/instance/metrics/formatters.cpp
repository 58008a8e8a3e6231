/*
 * Turns the numbers of the metrics plots into axis and hover texts. Times and compact numbers pass
 * through one clamp to whole 64-bit values, while the other units are formatted from the double
 * itself. The hover text joins the line's name, the time label and the plain value.
 */
#include "tree/instance/metrics/formatters.h"

#include "info_rows/value_text.h"
#include "tree/space/binary_size.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace velk::tree::instance::metrics {

namespace {

// Casting a double outside the target range is undefined, so NaN and both ends are handled first.
// The upper literal rounds to 2^63, hence >= and not >.
std::int64_t clamp_to_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);  // truncates toward zero
}

}  // namespace

std::string time_axis_formatter(double x) {
    const std::int64_t secs = clamp_to_i64(x);
    // Far outside any calendar: no label.
    if (secs < -62135596800 || secs > 253402300799) return {};
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    const long off = local.tm_gmtoff;
    // Sign and size are split so that the division works on a positive number: -12600 gives
    // "-03:30".
    const long mag = off < 0 ? -off : off;
    std::string zone = fmt::format("{}{:02}:{:02}", off < 0 ? '-' : '+', mag / 3600, mag / 60 % 60);
    if (mag % 60) zone += fmt::format(":{:02}", mag % 60);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec, zone);
}

std::string compact_number(double y) {
    const std::int64_t n = clamp_to_i64(y);
    // Negating as unsigned also holds for the lowest 64-bit value, which has no positive
    // counterpart.
    const std::uint64_t mag = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    if (mag < 1000) return std::to_string(n);
    float q = static_cast<float>(mag) / 1000.0f;
    static constexpr const char* kSuffix[] = {"k", "M", "B", "T"};
    std::size_t s = 0;
    // Stops at the last suffix, so 5e15 reads "5000T".
    while (q >= 1000.0f && s + 1 < std::size(kSuffix)) {
        q /= 1000.0f;
        ++s;
    }
    const float frac = q - std::floor(q);
    // 2500 gives "2.5k", but 2050 gives "2k" as its fraction is below 0.1.
    std::string digits = q < 100.0f && frac >= 0.1f ? fmt::format("{:.1f}", q) : fmt::format("{:.0f}", q);
    return (n < 0 ? "-" : "") + digits + kSuffix[s];
}

std::string value_axis_formatter(MetricUnit unit, double y) {
    switch (unit) {
        case MetricUnit::Units: return compact_number(y);
        case MetricUnit::Bytes: return tree::space::binary_size_text(y);
        case MetricUnit::Seconds: return info_rows::f64_text(y);
        case MetricUnit::Percent: return info_rows::f64_text(y) + "%";
    }
    return {};
}

std::string hover_label_formatter(std::string_view name, double x, double y) {
    // Over no line there is no name: its line would open the box empty.
    if (name.empty()) return fmt::format("{}\n{}", time_axis_formatter(x), info_rows::f64_text(y));
    return fmt::format("{}\n{}\n{}", name, time_axis_formatter(x), info_rows::f64_text(y));
}

}  // namespace velk::tree::instance::metrics
