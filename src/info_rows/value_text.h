#pragma once
// The value texts of the info rows, apart from drawing so they can be tested
// and reused (tooltips, exports).
#include <chrono>
#include <cstdint>
#include <string>

namespace velk::info_rows {

// "true" or "false"; never translated.
std::string bool_text(bool value);

// The shortest decimal that reads back as the same float, never with an
// exponent: 2.0 -> "2", 0.1 -> "0.1", 1e20 -> "1" and twenty zeros; "NaN",
// "inf", "-inf".
std::string f32_text(float value);
// The same for a double: the shortest digits that read back as that double.
std::string f64_text(double value);

// A UTC date and time as the info rows show it: zero-padded date, then hour,
// minute and second without padding ("2024-03-07 9:5:3"). No zone conversion.
std::string datetime_text(std::chrono::sys_seconds utc);

}  // namespace velk::info_rows
