/*
 * Checks the icon mapping from both ends: what `glyph` returns for a design code point must exist
 * in the loaded fonts, and characters it does not map must come back unchanged and, for a few
 * samples, be in the text fonts themselves.
 */
#include "ui/glyphs.h"

#include "support/gui_harness.h"
#include "ui/fonts.h"

#include <gtest/gtest.h>

namespace velk::ui {
namespace {

TEST(Glyphs, EveryDesignCodePointHasAGlyphInTheEmbeddedFont) {
    test::GuiHarness gui;
    for (TextStyle style : {TextStyle::Body, TextStyle::Small, TextStyle::Heading}) {
        ImFont* f = font(style);
        for (char32_t cp : known_design_code_points()) {
            const char32_t g = glyph(cp);
            // Stops the test before the cast below, which could cut a larger value down to some
            // other character's code where ImWchar has 16 bits.
            ASSERT_LE(g, 0xFFFFu) << std::hex << static_cast<unsigned>(cp);
            // A plain FindGlyph would return the fallback glyph and hide a missing one.
            EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(g)), nullptr)
                << "design U+" << std::hex << static_cast<unsigned>(cp) << " -> U+" << static_cast<unsigned>(g);
        }
    }
}

TEST(Glyphs, TextOutsideTheTableIsLeftAlone) {
    EXPECT_EQ(glyph(U'A'), U'A');
    EXPECT_EQ(glyph(0x26A0), 0x26A0u);  // the warning sign is drawn from the text font
}

TEST(Glyphs, CodePointsAboveTheBmpAreMapped) {
    EXPECT_LE(glyph(0x1F319), 0xFFFFu);
    // UTF-8 takes three bytes from U+0800 to U+FFFF; U+1F319 left unmapped would take four.
    EXPECT_EQ(glyph_utf8(0x1F319).size(), 3u);
}

TEST(Glyphs, CyrillicAndWarningSignAreInTheTextFonts) {
    test::GuiHarness gui;
    for (ImWchar c : {ImWchar(0x0416), ImWchar(0x044F), ImWchar(0x26A0), ImWchar(0x2600)})
        EXPECT_NE(font(TextStyle::Body)->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    EXPECT_NE(font(TextStyle::Monospace)->FindGlyphNoFallback(ImWchar(0x0416)), nullptr);
}

}  // namespace
}  // namespace velk::ui
