/*
 * Turns a byte count into text through its base-1024 logarithm: the whole part picks the unit, the
 * fraction gives the number.
 */
#include "tree/space/binary_size.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string_view>

namespace velk::tree::space {

std::string binary_size_text(double bytes) {
    static constexpr std::array<std::string_view, 9> kUnits = {"B",   "KiB", "MiB", "GiB", "TiB",
                                                               "PiB", "EiB", "ZiB", "YiB"};
    // Written as a negation so that NaN ends here too.
    if (!(bytes > 0)) return "0 B";
    // For 1536 bytes e is about 1.0585, so k is 1 and v is 2^0.585, about 1.5: "1.5 KiB".
    const double e = std::log10(bytes) / 3.010299956639812;
    double k = std::floor(e);
    if (k < 0) k = 0;  // a fraction of a byte still counts in bytes
    if (k > 8) k = 8;
    const double v = std::exp2(10.0 * (e - k));
    std::string text = fmt::format("{:.1f}", v);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    text += ' ';
    text += kUnits[static_cast<std::size_t>(k)];
    return text;
}

}  // namespace velk::tree::space
