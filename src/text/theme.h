#pragma once
// Colour themes of the code views, written as the hex texts of the design,
// and their parsed palettes. "Gruvbox" goes with the dark style, "Gruvbox
// Light" with the light one; views pick by the dark-mode flag every frame.
#include "text/syntax.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::text {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// Opaque magenta: what a colour text that does not parse shows as.
inline constexpr Rgba kBadColour{255, 0, 255, 255};

// "#rrggbb" (also "#rrggbbaa"); anything else is no colour.
std::optional<Rgba> parse_hex_colour(std::string_view text);

struct Theme {
    std::string name;
    bool dark = true;
    std::string bg, cursor, selection;
    std::string comments, functions, keywords, literals, numerics, punctuation, strs, types, special;
};

Theme gruvbox();
Theme gruvbox_light();

// The theme's colour text for a token kind (hyperlinks take "special",
// blanks and unknown bytes "comments").
const std::string& colour_text(const Theme& theme, TokenKind kind);

// A theme with every colour parsed once, for drawing.
struct Palette {
    Rgba bg, cursor, selection;
    std::array<Rgba, kTokenKinds> kinds;
    Rgba of(TokenKind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
};
Palette palette(const Theme& theme);

// The palette for the current style, built once per run.
const Palette& palette_for(bool dark);

}  // namespace velk::text
