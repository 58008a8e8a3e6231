#include "info_rows/language.h"

#include <array>

namespace velk::info_rows {
namespace {

// Glyph texts of the embedded Material Icons font; each is the font's pictogram
// for the named icon (tests check them against the glyph map).
constexpr std::array<TextEntry, 21> kIcons{{
    {"asterisk", "\uE838"},  // design U+E832
    {"chart", "\uE6E1"},  // design U+E154
    {"collapse", "\uE5D6"},  // design U+E066
    {"copy", "\uE14D"},  // design U+E1CA
    {"delete", "\uE872"},  // design U+E4A6
    {"edit", "\uE3C9"},  // design U+E3AE
    {"equals", "\uE25D"},  // design U+E21C
    {"err", "\uE000"},  // design U+E4E0
    {"expand", "\uE5D7"},  // design U+E060
    {"left", "\uE5C4"},  // design U+E51A
    {"load", "\uE2C8"},  // design U+E256
    {"log", "\uE873"},  // design U+E34E
    {"minus", "\uE15B"},  // design U+E32A
    {"ok", "\uE86C"},  // design U+EBA6
    {"plus", "\uE145"},  // design U+E3D4
    {"refresh", "\uE5D5"},  // design U+E038
    {"right", "\uE5C8"},  // design U+E52C
    {"save", "\uE161"},  // design U+E248
    {"segment", "\uE94B"},  // design U+E6D4
    {"settings", "\uE8B8"},  // design U+E272
    {"stop", "\uE047"},  // design U+E46C
}};

}  // namespace

const TextMap& icons() {
    static const TextMap map{kIcons};
    return map;
}

}  // namespace velk::info_rows
