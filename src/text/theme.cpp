/*
 * Turns the hex colour texts of two built-in themes into palettes ready for drawing. A palette is
 * made by asking for the colour text of each token kind and parsing it; a text that does not parse
 * becomes kBadColour instead of an error. Callers that draw go through palette_for, which parses
 * both themes on its first call and afterwards only picks one.
 */
#include "text/theme.h"

namespace velk::text {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Rgba parsed(const std::string& text) { return parse_hex_colour(text).value_or(kBadColour); }

}  // namespace

std::optional<Rgba> parse_hex_colour(std::string_view t) {
    if (t.size() != 7 && t.size() != 9) return std::nullopt;
    if (t[0] != '#') return std::nullopt;
    std::uint8_t v[4] = {0, 0, 0, 255};
    // Digits are read in pairs after the '#', so i / 2 is the channel: for "#fb4934", i = 0, 2, 4
    // gives 251, 73 and 52, and alpha keeps its preset 255.
    for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
        const int hi = hex_digit(t[i + 1]);
        const int lo = i + 2 < t.size() ? hex_digit(t[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Rgba{v[0], v[1], v[2], v[3]};
}

Theme gruvbox() {
    // The texts fill Theme's fields by position, so reordering the fields there would silently
    // swap colours here.
    return Theme{"Gruvbox", true,      "#282828", "#a89984", "#504945", "#928374", "#b8bb26",
                 "#fb4934", "#ebdbb2", "#d3869b", "#fe8019", "#8ec07c", "#fabd2f", "#83a598"};
}

Theme gruvbox_light() {
    return Theme{"Gruvbox Light", false,     "#fbf1c7", "#7c6f64", "#b57614", "#7c6f64", "#79740e",
                 "#9d0006",       "#282828", "#8f3f71", "#af3a03", "#427b58", "#b57614", "#af3a03"};
}

const std::string& colour_text(const Theme& t, TokenKind kind) {
    switch (kind) {
        case TokenKind::Comment: return t.comments;
        case TokenKind::Function: return t.functions;
        case TokenKind::Keyword: return t.keywords;
        case TokenKind::Literal: return t.literals;
        case TokenKind::Hyperlink: return t.special;
        case TokenKind::Numeric: return t.numerics;
        case TokenKind::Punctuation: return t.punctuation;
        case TokenKind::Special: return t.special;
        case TokenKind::Str: return t.strs;
        case TokenKind::Type: return t.types;
        case TokenKind::Whitespace: return t.comments;
        case TokenKind::Unknown: return t.comments;
    }
    return t.comments;
}

Palette palette(const Theme& t) {
    Palette p;
    p.bg = parsed(t.bg);
    p.cursor = parsed(t.cursor);
    p.selection = parsed(t.selection);
    // Relies on the TokenKind values running from 0 to kTokenKinds - 1, the same index that
    // Palette::of uses.
    for (int k = 0; k < kTokenKinds; ++k)
        p.kinds[static_cast<std::size_t>(k)] = parsed(colour_text(t, static_cast<TokenKind>(k)));
    return p;
}

const Palette& palette_for(bool dark) {
    // Local statics live until the program exits, so callers may hold on to the returned
    // reference.
    static const Palette dark_palette = palette(gruvbox());
    static const Palette light_palette = palette(gruvbox_light());
    return dark ? dark_palette : light_palette;
}

}  // namespace velk::text
