#include "ui/row_cells.h"

#include "support/gui_harness.h"
#include "ui/fit_table.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velk::ui {
namespace {

// The widest glyph of the font past ASCII, in UTF-8: the one whose bytes
// each carry the most width.
std::string widest_glyph() {
    const ImFont* font = ImGui::GetFont();
    const ImFontGlyph* widest = nullptr;
    for (const ImFontGlyph& g : font->Glyphs)
        if (g.Codepoint >= 0x80 && (widest == nullptr || g.AdvanceX > widest->AdvanceX)) widest = &g;
    char utf8[8] = {};
    const unsigned int c = widest->Codepoint;
    ImTextCharToUtf8(utf8, c);
    return utf8;
}

// The widest run of "x" and then "." narrower than `width`: a cell just
// short of another, so that a bound that misses any of the other's width
// turns that one away.
std::string just_narrower(float width) {
    std::string s;
    while (cell_text_width(s + "x") < width) s += 'x';
    while (cell_text_width(s + ".") < width) s += '.';
    return s;
}

// What a column asks for cells that each go past what the cells before
// them asked in some way the bytes hide: fewer but wider glyphs, a tab, a
// line break, letters of two or three bytes, bytes that are no UTF-8, a
// text cut at the bound. Counted in either order, the column asks what the
// widest cell asks, as the drawing helpers measure it: a cell turned away
// without being laid out never was the widest.
TEST(RowCells, AColumnAsksWhatItsWidestCellAsksInEitherOrder) {
    test::GuiHarness gui{{900, 550}};
    struct Case {
        const char* name;
        std::vector<std::string> cells;
        bool links = false;  // first lines, as a link shows them
    };
    std::vector<Case> cases;
    gui.frame([&] {
        const std::string wide = widest_glyph();
        // Each after a cell just narrower than itself.
        const auto after_narrower = [](std::string widest) {
            return std::vector<std::string>{just_narrower(cell_text_width(widest)), "i", widest};
        };
        cases = {
            {"equal digits, then one more", {"10480", "20971", "31457", "41943", "524288"}},
            {"fewer, wider glyphs", {"iiiiiiiiiiiiiiii", "lll", "WWWWWWW"}},
            {"fewer, wider glyphs, just wider", after_narrower("WWWWWWW")},
            {"a tab", after_narrower("a\tb\tc")},
            {"a line feed joins the lines", after_narrower("ab\nWWWWWWWW")},
            {"a carriage return joins the lines", after_narrower("ab\rWWWWWWWW")},
            {"both join them once", after_narrower("ab\r\nWWWWWWWW")},
            {"letters of two bytes", after_narrower("ЖЖЖЖЖ")},
            {"the font's widest glyph", after_narrower(wide + wide + wide + wide)},
            {"bytes that are no UTF-8", after_narrower("\xff\xfe\xfd\xfc")},
            {"stray continuation bytes", after_narrower(std::string("\x80\x80\x80\x80\x80", 5))},
            {"a nul inside", after_narrower(std::string("ab\0WWWW", 7))},
            {"a long narrow text held to the share, a short wide one whole",
             {std::string(200, 'i'), std::string(64, 'W'), std::string(70, 'W')}},
            {"a text cut at the bound", {"abc", std::string(kShownLineBytes + 10, 'W')}},
            {"links: the first line and the mark",
             {just_narrower(shown_line_width("WWWW", true)), "WWWW\nmore", "ledger"},
             true},
        };
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "reversed" : "in order");
            std::vector<std::string> cells = c.cells;
            if (reversed) std::reverse(cells.begin(), cells.end());
            float counted = -1.0f;
            float widest = 0.0f;
            gui.frame([&] {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({900, 550});
                Window page{"page", nullptr, ImGuiWindowFlags_NoSavedSettings};
                Table t{"##t", 1, ImGuiTableFlags_SizingFixedFit};
                if (!t) return;
                ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, 100.0f);
                RowCells row_cells{1};
                for (const std::string& cell : cells) {
                    if (c.links) {
                        row_cells.first_line(0, cell);
                        const std::string_view line = first_shown_line(cell);
                        const bool cut = line.size() < cell.size();
                        widest = std::max(widest, fit_width(line, shown_line_width(line, cut)));
                    } else {
                        row_cells.text(0, cell);
                        widest = std::max(widest, fit_width(shown_line(cell), cell_text_width(cell)));
                    }
                }
                counted = row_cells.widest()[0];
            });
            EXPECT_FLOAT_EQ(counted, widest);
        }
    }
}

}  // namespace
}  // namespace velk::ui
