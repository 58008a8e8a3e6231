#include "ui/whole_text.h"

#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "ui/fit_table.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace velk::ui {
namespace {

// The width of what the tooltip drawn in the last frame holds, or -1 when
// none was drawn. A tooltip ends ImGui's text log, so its text is told by
// the width it takes.
float tooltip_width() {
    const ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
    if (tip == nullptr || !tip->Active) return -1.0f;
    return tip->DC.CursorMaxPos.x - tip->DC.CursorStartPos.x;
}

// Each way the console cuts a text, with the text short enough to fit and
// long enough to be cut: hovering it shows the whole text only when cut.
TEST(WholeText, ACutTextShowsWholeOnHoverWhereverItIsCut) {
    test::GuiHarness gui{{900, 550}};
    struct Case {
        const char* name;
        std::function<void(const std::string&)> draw;  // inside a 160 wide window at (0, 0)
    };
    const Case cases[] = {
        {"label cut by its panel's edge", [](const std::string& t) { text_whole_on_hover(t); }},
        {"cell cut by its column",
         [](const std::string& t) {
             Table table{"##t", 2, ImGuiTableFlags_SizingFixedFit};
             if (!table) return;
             ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, 90.0f);
             ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed, 40.0f);
             ImGui::TableNextRow();
             ImGui::TableSetColumnIndex(0);
             cell_text(t);
             ImGui::TableSetColumnIndex(1);
             cell_text("x");
         }},
        {"combo face narrower than its choice",
         [](const std::string& t) {
             ImGui::SetNextItemWidth(140.0f);
             FaceCombo combo{"##choice", t.c_str()};
         }},
    };
    const std::string fits = "Seq Scan";
    const std::string cut = "Bitmap Heap Scan on pg_class_oid_index";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string* text : {&fits, &cut}) {
            const auto draw = [&] {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({160, 200});
                ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
                c.draw(*text);
                ImGui::End();
            };
            gui.move_mouse({500, 500});
            gui.frames(3, draw);
            EXPECT_EQ(tooltip_width(), -1.0f) << "nothing before the hover";
            // Over the visible start of the text, past the combo's padding.
            const ImGuiWindow* page = test::GuiHarness::window("page");
            gui.move_mouse({page->DC.CursorStartPos.x + 25.0f, page->DC.CursorStartPos.y + 8.0f});
            gui.frames(2, draw);
            if (text == &fits) {
                EXPECT_EQ(tooltip_width(), -1.0f) << "a whole text needs no tooltip";
            } else {
                EXPECT_NEAR(tooltip_width(), ImGui::CalcTextSize(cut.c_str()).x, 1.0f) << "the tooltip holds it all";
            }
        }
    }
}


// Texts just past their room: a combo's choice that ends under the arrow
// button (the face would hold it, the arrow covers its end) and one that
// ends a point or two past the arrow's edge, a label and a cell one to two
// points wider than what shows them. Each is cut; each shows whole on hover.
TEST(WholeText, ATextJustPastItsRoomShowsWholeOnHover) {
    test::GuiHarness gui{{900, 550}};
    const std::string text = "Index Only Scan using orders_pkey";
    struct Case {
        const char* name;
        float over;  // how far the text reaches past its room
        // Draws `text` with the room set by `size`, inside the window
        // "page"; returns the room the text had.
        std::function<float(const std::string&, float)> draw;
    };
    const auto page = [](float width, const std::function<float()>& body) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({width, 200});
        Window window{"page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove};
        return body();
    };
    const auto combo = [&](const std::string& t, float width) {
        return page(500.0f, [&] {
            ImGui::SetNextItemWidth(width);
            FaceCombo choice{"##choice", t.c_str()};
            return width - ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.x;
        });
    };
    const float arrow = [&] {
        float h = 0.0f;
        gui.frame([&] { h = ImGui::GetFrameHeight(); });
        return h;
    }();
    const Case cases[] = {
        {"combo choice ending under the arrow", arrow / 2.0f, combo},
        {"combo choice a point past the arrow's edge", 1.5f, combo},
        {"label", 1.5f,
         [&](const std::string& t, float width) {
             return page(width, [&] {
                 const float room = ImGui::GetCurrentWindow()->ClipRect.Max.x - ImGui::GetCursorScreenPos().x;
                 text_whole_on_hover(t);
                 return room;
             });
         }},
        {"cell", 1.5f,
         [&](const std::string& t, float width) {
             return page(500.0f, [&] {
                 // A fixed width holds from a table's first frame only: a
                 // table of its own for each width.
                 const std::string id = "##t" + std::to_string(std::lround(width * 64.0f));
                 Table table{id.c_str(), 2, ImGuiTableFlags_SizingFixedFit};
                 if (!table) return 0.0f;
                 ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, width);
                 ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed, 40.0f);
                 ImGui::TableNextRow();
                 ImGui::TableSetColumnIndex(0);
                 const float room = ImGui::GetContentRegionAvail().x;
                 cell_text(t);
                 ImGui::TableSetColumnIndex(1);
                 cell_text("x");
                 return room;
             });
         }},
    };
    const float full = [&] {
        float w = 0.0f;
        gui.frame([&] { w = ImGui::CalcTextSize(text.c_str()).x; });
        return w;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size that leaves the text `over` past its room, found by
        // measuring the room a size gives.
        float size = full + 40.0f, room = 0.0f;
        for (int step = 0; step < 4; ++step) {
            gui.frame([&] { room = c.draw(text, size); });
            size += (full - c.over) - room;
        }
        gui.frames(2, [&] { room = c.draw(text, size); });
        ASSERT_NEAR(full - room, c.over, 0.5f) << "the text is just past its room";
        EXPECT_TRUE(test::shows_whole_on_hover(gui, [&] { c.draw(text, size); }, "page", text));
    }
}

// A table that scrolls sideways, narrower than its columns: the cell at its
// right edge fits its column but not the table's view, which cuts it, and
// hovering it shows the whole text, as it does for a link there. Scrolled
// until the column is in view, the cell is whole and shows no tooltip.
TEST(WholeText, ACellCutByTheRightEdgeOfATableThatScrollsSidewaysShowsWholeOnHover) {
    test::GuiHarness gui{{900, 550}};
    const std::string text = "Bitmap Heap Scan on pg_class";
    float scroll_x = 0.0f;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({420, 200});
        Window page{"page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove};
        Table table{"##t", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX};
        if (!table) return;
        ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed, 100.0f);
        ImGui::TableSetupColumn("##c", ImGuiTableColumnFlags_WidthFixed, 400.0f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        cell_text("a");
        ImGui::TableSetColumnIndex(1);
        cell_text("b");
        ImGui::TableSetColumnIndex(2);
        cell_text(text);
        ImGui::SetScrollX(scroll_x);
    };
    gui.frames(2, draw);
    const ImGuiTable* table = ImGui::TableFindByID(ImHashStr("##t", 0, ImHashStr("page")));
    ASSERT_NE(table, nullptr);
    const float full = ImGui::CalcTextSize(text.c_str()).x;
    ASSERT_LT(full, table->Columns[2].WidthGiven) << "the column holds the text";
    const std::optional<ImRect> box = test::drawn_text_box("page", "BitmapHeap");
    ASSERT_TRUE(box);
    ASSERT_LT(table->InnerClipRect.Max.x, box->Min.x + full) << "the table's view cuts it";
    EXPECT_TRUE(test::shows_whole_on_hover(gui, draw, "page", text));

    scroll_x = table->InnerWindow->ScrollMax.x;
    gui.frames(2, draw);
    ASSERT_GT(table->InnerWindow->Scroll.x, 0.0f);
    const std::optional<ImVec2> at = test::drawn_text_at("page", "BitmapHeap");
    ASSERT_TRUE(at);
    ASSERT_GE(table->InnerClipRect.Max.x, at->x + full) << "scrolled into view";
    gui.move_mouse({at->x + 2.0f, at->y + 3.0f});
    gui.frames(3, draw);
    EXPECT_EQ(tooltip_width(), -1.0f) << "a whole text needs no tooltip";
}

// The longest texts a hover takes, however they break, wherever the pointer
// rests: the tooltip stays inside the window it shows in, wrapped within its
// width, and ends in the mark on the last line that window holds.
TEST(WholeText, ALongHoverFitsTheWindowItShowsIn) {
    const auto repeated = [](std::string_view piece, std::size_t size) {
        std::string out;
        while (out.size() < size) out += piece;
        out.resize(size);
        return out;
    };
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"12 KiB of words", repeated("host=db-standby-01.example port=5432 ", kShownWrappedBytes)},
        {"12 KiB in one word", std::string(kShownWrappedBytes, 'w')},
        {"12 KiB of short lines", repeated("line\n", kShownWrappedBytes)},
        {"a line break in every wrapped line", repeated(std::string(70, 'x') + " " + std::string(30, 'y') + "\n",
                                                        kShownWrappedBytes)},
        {"20 MB, cut at the bound", repeated("sslmode=verify-full ", 20u << 20)},
    };
    for (const ImVec2 display : {ImVec2(900, 550), ImVec2(500, 400)}) {
        test::GuiHarness gui{display};
        const ImVec2 points[] = {{20, 12},
                                 {display.x / 2, display.y / 2},
                                 {display.x - 20, display.y - 12},
                                 {display.x - 20, 12},
                                 {20, display.y - 12}};
        for (const auto& t : texts) {
            for (const ImVec2 at : points) {
                SCOPED_TRACE(::testing::Message() << display.x << "x" << display.y << ", " << t.name << ", pointer at "
                                                  << at.x << "," << at.y);
                // A cell cut by its column, whose start lies under the pointer.
                const auto draw = [&] {
                    ImGui::SetNextWindowPos({at.x - 12.0f, at.y - 12.0f});
                    ImGui::SetNextWindowSize({160, 40});
                    Window page{"page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove};
                    Table table{"##t", 1, ImGuiTableFlags_SizingFixedFit};
                    if (!table) return;
                    ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, 120.0f);
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    cell_text(t.text);
                };
                gui.move_mouse({-FLT_MAX, -FLT_MAX});
                gui.frames(2, draw);
                gui.move_mouse(at);
                gui.frames(3, draw);
                const ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
                ASSERT_NE(tip, nullptr);
                ASSERT_TRUE(tip->Active) << "the label is hovered";
                EXPECT_GE(tip->Pos.x, 0.0f);
                EXPECT_GE(tip->Pos.y, 0.0f);
                EXPECT_LE(tip->Pos.x + tip->Size.x, display.x);
                EXPECT_LE(tip->Pos.y + tip->Size.y, display.y);
                EXPECT_LE(tip->ContentSize.x, std::min(40.0f * ImGui::GetFontSize(), display.x)) << "wrapped";
                EXPECT_GT(tip->Size.y, display.y / 2) << "the lines fill the room there is";
                const std::string drawn = test::drawn_glyphs("##Tooltip");
                EXPECT_TRUE(drawn.ends_with(std::string(cut_mark()) + "\n")) << drawn.substr(drawn.size() - 20);
            }
        }
    }
}

// The hover of a failed request holds three texts, the last a reply body of
// a megabyte in short lines: below the first two, the body keeps the lines
// the window has room for and ends in the mark, inside the window, though
// the mark sits where no side of the pointer has room for it.
TEST(WholeText, AFailedRequestsLongBodyFitsTheWindowBelowItsNameAndStatus) {
    test::GuiHarness gui{{900, 550}};
    std::string body;
    while (body.size() < (1u << 20)) body += "ERROR:  relation \"orders_2026\" does not exist at character 15\n";
    const auto draw = [&] {
        ImGui::SetNextWindowPos({440, 480});
        ImGui::SetNextWindowSize({200, 60});
        Window page{"page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove};
        request_mark(RequestMark::HttpFailed, "sql-query", "500 Internal Server Error", body);
    };
    gui.frames(2, draw);
    const ImGuiWindow* page = test::GuiHarness::window("page");
    gui.move_mouse({page->DC.CursorStartPos.x + 4.0f, page->DC.CursorStartPos.y + 6.0f});
    gui.frames(3, draw);
    const ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
    ASSERT_TRUE(tip != nullptr && tip->Active) << "the mark is hovered";
    EXPECT_GE(tip->Pos.y, 0.0f);
    EXPECT_LE(tip->Pos.x + tip->Size.x, 900.0f);
    EXPECT_LE(tip->Pos.y + tip->Size.y, 550.0f);
    const std::string drawn = test::drawn_glyphs("##Tooltip");
    EXPECT_TRUE(drawn.starts_with("sql-query")) << drawn.substr(0, 40);
    EXPECT_TRUE(drawn.ends_with(std::string(cut_mark()) + "\n"));
}

}  // namespace
}  // namespace velk::ui
