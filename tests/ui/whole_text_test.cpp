#include "ui/whole_text.h"

#include "support/gui_harness.h"
#include "ui/fit_table.h"
#include "ui/scope.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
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

}  // namespace
}  // namespace velk::ui
