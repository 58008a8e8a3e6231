#pragma once
// The console writes icons by the code points of its design (the icon table,
// node kinds, graph toolbar, plan nodes). The font we embed is Material Icons,
// whose pictograms sit at other code points; this table translates one to the
// other in a single place, below both the shell and the graph view.
#include <imgui.h>

#include <span>
#include <string_view>

namespace velk::ui {

// The Material Icons code point drawn for a design code point, or the code
// point itself when it is not an icon of ours (ordinary text stays as it is).
char32_t glyph(char32_t design_code_point);

// The UTF-8 text of `glyph(design_code_point)`, static for the whole run.
// Code points above U+FFFF (which this ImGui build cannot draw) are mapped too.
std::string_view glyph_utf8(char32_t design_code_point);

// Every design code point the table knows, for tests and the font atlas.
std::span<const char32_t> known_design_code_points();

// Zero-terminated ImGui glyph ranges holding every Material glyph we draw;
// static lifetime, as the font atlas requires.
const ImWchar* icon_font_ranges();

}  // namespace velk::ui
