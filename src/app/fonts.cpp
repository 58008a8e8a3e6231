#include "app/fonts.h"

#include "ui/fonts.h"
#include "ui/glyphs.h"

#include <cstddef>

namespace velk::assets {
extern const unsigned char dejavu_sans_data[];
extern const std::size_t dejavu_sans_size;
extern const unsigned char dejavu_sans_mono_data[];
extern const std::size_t dejavu_sans_mono_size;
extern const unsigned char material_icons_data[];
extern const std::size_t material_icons_size;
}  // namespace velk::assets

namespace velk::app {
namespace {

// Latin, Greek, Cyrillic and the symbol blocks our captions and agent texts use.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x024F,  // Basic Latin to Latin Extended-B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x052F,  // Cyrillic and its supplement
    0x2000, 0x206F,  // General Punctuation
    0x20A0, 0x20CF,  // Currency
    0x2100, 0x214F,  // Letterlike
    0x2190, 0x21FF,  // Arrows
    0x2200, 0x22FF,  // Mathematical Operators
    0x2300, 0x23FF,  // Miscellaneous Technical
    0x2500, 0x259F,  // Box Drawing, Block Elements
    0x25A0, 0x25FF,  // Geometric Shapes
    0x2600, 0x26FF,  // Miscellaneous Symbols ("⚠", "☀", "☾")
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

ImFont* add_text_font(ImFontAtlas& atlas, const unsigned char* data, std::size_t size, float px, bool with_icons) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), px, &cfg,
                                              kTextRanges);
    if (with_icons) {
        ImFontConfig icons;
        icons.FontDataOwnedByAtlas = false;
        icons.MergeMode = true;
        icons.PixelSnapH = true;
        icons.GlyphOffset = ImVec2(0, px * 0.18f);
        icons.GlyphMinAdvanceX = px;
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(assets::material_icons_data),
                                   static_cast<int>(assets::material_icons_size), px, &icons,
                                   ui::icon_font_ranges());
    }
    return font;
}

}  // namespace

void install_fonts(ImFontAtlas& atlas) {
    atlas.Clear();
    add_text_font(atlas, assets::dejavu_sans_data, assets::dejavu_sans_size, ui::kBodySize, true);
    add_text_font(atlas, assets::dejavu_sans_data, assets::dejavu_sans_size, ui::kSmallSize, true);
    add_text_font(atlas, assets::dejavu_sans_mono_data, assets::dejavu_sans_mono_size, ui::kMonospaceSize, false);
    add_text_font(atlas, assets::dejavu_sans_data, assets::dejavu_sans_size, ui::kHeadingSize, true);
    atlas.Build();
}

}  // namespace velk::app
