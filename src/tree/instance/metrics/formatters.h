#pragma once
// The texts of the metrics plots: time labels in the console's local zone,
// value labels by unit and the hover text at the pointer. Plain functions.
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::tree::instance::metrics {

enum class MetricUnit : std::uint8_t { Units, Bytes, Seconds, Percent };

// "2024-03-05 07:00:09 +03:00" for whole seconds since the epoch (truncated;
// NaN counts as 0), in the local zone; empty when the instant has no date.
std::string time_axis_formatter(double x);

// The compact form of Units ("1.1k", "123k", "-2.5k"), binary sizes for
// Bytes, the shortest decimal for Seconds and Percent (with "%").
std::string value_axis_formatter(MetricUnit unit, double y);
std::string compact_number(double y);

// Three lines: the line's name, the time of x, y in the shortest decimal;
// over no line (an empty name) the last two alone.
std::string hover_label_formatter(std::string_view name, double x, double y);

}  // namespace velk::tree::instance::metrics
