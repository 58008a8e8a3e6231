#pragma once
#include <imgui.h>

namespace velk::app {

// Adds the embedded fonts to the atlas in the order of ui::TextStyle. The icon
// font is merged into every proportional font right after the main text font,
// so an icon glyph can stand inside any caption.
void install_fonts(ImFontAtlas& atlas);

}  // namespace velk::app
