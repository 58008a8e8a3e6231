#include "ui/fit_table.h"

#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "ui/frame_request.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/sideways_row.h"
#include "ui/text_input.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk::ui {
namespace {

// One window with one two-column table of `rows`, columns first 100 wide.
struct FitFixture : ::testing::Test {
    test::GuiHarness gui{{900, 550}};
    std::vector<std::string> rows{"a", "b"};
    bool every_row = false;         // the fit is handed every row, those not drawn too
    std::string header;             // a caption row above the rows, when set
    bool filter_box = false;        // a filter box under the caption, as wide as the column
    std::size_t first_drawn = 0;    // rows above this one are scrolled out of view
    float narrow_to = 0.0f;         // a width the operator drags column 0 to, once
    std::string second = "x";       // the text of every row's second cell
    std::uint64_t translated = 0;   // the columns whose rows show the language's texts
    std::string filter;
    std::string table_name = "##t";  // another name shows a table never shown before
    bool resizable = true;           // without, ImGui sizes each column to what it drew
    ImGuiTable* table = nullptr;

    void frame() {
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({900, 550});
            ImGui::Begin("page");
            {
                Table t{table_name.c_str(), 2,
                        (resizable ? ImGuiTableFlags_Resizable : 0) | ImGuiTableFlags_SizingFixedFit |
                            ImGuiTableFlags_ScrollX};
                if (t) {
                    // ImGui holds a column that cannot be resized at the
                    // width it was set up with, if any.
                    const float first = resizable ? 100.0f : 0.0f;
                    ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, first);
                    ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed, first);
                    const auto all_rows = [&](RowCells& cells) {
                        for (const std::string& r : rows) {
                            cells.text(0, r);
                            cells.text(1, second);
                        }
                    };
                    const std::uint64_t key = rows_key(rows.data(), rows.size());
                    std::optional<FitColumns> fit;
                    if (every_row)
                        fit.emplace(key, all_rows, 0, translated);
                    else
                        fit.emplace(key, 0, translated);
                    if (narrow_to > 0.0f) {
                        ImGui::TableSetColumnWidth(0, narrow_to);
                        narrow_to = 0.0f;
                    }
                    if (!header.empty()) {
                        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
                        ImGui::TableSetColumnIndex(0);
                        header_label(header.c_str());
                        if (filter_box) {
                            const HeaderFill fill;
                            ImGui::SetNextItemWidth(-FLT_MIN);
                            input_text("##filter", filter);
                        }
                    }
                    for (std::size_t i = first_drawn; i < rows.size(); ++i) {
                        const std::string& r = rows[i];
                        ImGui::TableNextRow();
                        ImGui::TableSetColumnIndex(0);
                        cell_text(r);
                        ImGui::TableSetColumnIndex(1);
                        cell_text(second);
                    }
                    table = ImGui::GetCurrentTable();
                }
            }
            ImGui::End();
        });
    }
    float width(int column) const { return table->Columns[column].WidthGiven; }
};

TEST_F(FitFixture, FirstShowFitsExactlyThenNewRowsOnlyWiden) {
    frame();
    frame();
    const float x = ImGui::CalcTextSize("x").x;
    EXPECT_NEAR(width(1), x, 1.0f) << "the first suggestion of 100 gives way to the content";

    const std::string wide(60, 'w');
    // A new reply: a new list (here one more row, as the key tells lists
    // apart by place and length).
    rows = {"a", wide, "b"};
    frame();
    frame();
    EXPECT_NEAR(width(0), cell_text_width(wide), 1.0f);

    // The operator widens the second column; a new, narrower reply keeps it.
    table->Columns[1].WidthRequest = 300.0f;
    rows = {"c"};
    frame();
    frame();
    EXPECT_NEAR(width(1), 300.0f, 1.0f);
    EXPECT_NEAR(width(0), cell_text_width(wide), 1.0f) << "later replies never narrow a column";

    // The same rows again measure nothing: the operator's narrowing stays.
    table->Columns[0].WidthRequest = 20.0f;
    frame();
    frame();
    EXPECT_NEAR(width(0), 20.0f, 1.0f);
}

// The widest row of a list lies out of view: handed every row, the fit
// counts it all the same, as wide as `cell_text` draws it (a long text only
// the share), in a column ImGui sizes itself too; without them it fits
// what was drawn.
TEST_F(FitFixture, EveryRowHandedToTheFitCountsRowsOutOfView) {
    const std::string wide(20, 'w');
    const std::string long_text(300, 'w');
    frame();
    const float share =
        kFitShareOfView * std::min(table->OuterRect.GetWidth(), table->OuterWindow->InnerClipRect.GetWidth());
    const std::string two_lines = "first line\nsecond line";
    struct Case {
        const char* name;
        std::string hidden;  // the first row, out of view
        bool handed;
        float expected;
        bool resizable = true;
    };
    const Case cases[] = {
        {"a short text", wide, true, cell_text_width(wide)},
        {"a long text, held to the share", long_text, true, share},
        {"a text on two lines, joined", two_lines, true, cell_text_width(two_lines)},
        {"not handed", wide, false, cell_text_width("d")},
        {"a column the operator cannot resize", wide, true, cell_text_width(wide), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table_name = std::string("##") + c.name;  // a fresh fit
        rows = {c.hidden, "b", "c", "d"};
        every_row = c.handed;
        resizable = c.resizable;
        first_drawn = 1;
        // Settled, not only fitted: ImGui sizes a column that cannot be
        // resized anew in every frame.
        for (int i = 0; i < kFramesToFit + 2; ++i) frame();
        EXPECT_NEAR(width(0), c.expected, 1.0f);
        EXPECT_NEAR(width(1), cell_text_width("x"), 1.0f);
    }
}

// The same rows under a caption that changed (the language switched there
// and back) fit their column to it again, narrower too, whether or not a
// filter box as wide as the column sits under the caption.
TEST_F(FitFixture, ACaptionThatChangesWithTheSameRowsFitsItsColumnBothWays) {
    const std::string long_caption = "Коэффициент заполнения";
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "with a filter box" : "caption only");
        filter_box = box;
        header = "Fill";
        for (int i = 0; i < 4; ++i) frame();
        const float short_caption = width(0);
        header = long_caption;
        for (int i = 0; i <= kFramesToFit; ++i) frame();
        const float needed = ImGui::CalcTextSize(long_caption.c_str()).x;
        EXPECT_GT(needed, short_caption + 20.0f);
        EXPECT_GE(width(0) + 1.0f, needed) << "the new caption is whole";
        header = "Fill";
        for (int i = 0; i <= kFramesToFit; ++i) frame();
        EXPECT_NEAR(width(0), short_caption, 1.0f) << "back as it was";
        rows.push_back("another list");  // the next case starts on a new table's rows
    }
}

// A column the operator resized keeps that width through caption changes;
// one the fit owns keeps the width of a row since scrolled out of view.
TEST_F(FitFixture, ACaptionChangeKeepsAResizedColumnAndRowsOutOfView) {
    header = "Fill";
    rows = {"a", std::string(30, 'w'), "b"};
    for (int i = 0; i < 4; ++i) frame();
    const float wide_row = cell_text_width(rows[1]);
    EXPECT_NEAR(width(0), wide_row, 1.0f);
    first_drawn = 2;  // the wide row scrolls away
    const std::string long_caption(50, 'C');
    for (const std::string& caption : {long_caption, std::string("Fill")}) {
        header = caption;
        for (int i = 0; i <= kFramesToFit; ++i) frame();
    }
    EXPECT_NEAR(width(0), wide_row, 1.0f) << "the row out of view still fits";

    narrow_to = 30.0f;
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_NEAR(width(0), 30.0f, 1.0f) << "the operator's width stays under the same caption";
    for (const std::string& caption : {long_caption, std::string("Fill")}) {
        header = caption;
        for (int i = 0; i <= kFramesToFit; ++i) frame();
        EXPECT_NEAR(width(0), 30.0f, 1.0f) << "the operator's width stays under " << caption;
    }
    EXPECT_NEAR(width(1), ImGui::CalcTextSize("x").x, 1.0f) << "the other column still fits its rows";
}

// A status column shows the language in its rows: there and back, it fits
// the rows as each language shows them, where a column of the agent's texts
// keeps every width its rows had.
TEST_F(FitFixture, ACaptionChangeFitsATranslatedColumnToItsRowsAsTheyReadNow) {
    for (const std::uint64_t mask : {std::uint64_t{0b10}, std::uint64_t{0}}) {
        SCOPED_TRACE(mask != 0 ? "translated" : "not translated");
        translated = mask;
        rows = {"a", "b", mask != 0 ? "c" : "d"};  // a new table's rows for each case
        header = "Status";
        second = "Done";
        for (int i = 0; i < 4; ++i) frame();
        const float english = width(1);
        EXPECT_NEAR(english, cell_text_width("Done"), 1.0f);
        header = "Статус";
        second = "Выполняется";
        for (int i = 0; i <= kFramesToFit; ++i) frame();
        EXPECT_GE(width(1) + 1.0f, cell_text_width(second)) << "the Russian text is whole";
        header = "Status";
        second = "Done";
        for (int i = 0; i <= kFramesToFit; ++i) frame();
        if (mask != 0) {
            EXPECT_NEAR(width(1), english, 1.0f) << "back as it was";
        } else {
            EXPECT_GE(width(1) + 1.0f, cell_text_width("Выполняется")) << "as wide as every row it had";
        }
    }
}

// A settings list (name, value, reset value, source) whose one value is a
// standby's connection string of 340 characters, in a view 1,200 points wide: the fit leaves every column in
// view, the value cut with the mark and whole on hover, while the short
// texts stay whole (one of 64 characters wider than the share too: the
// fixture above); a column the operator drags wider keeps its width through
// the next reply.
TEST(FitCap, A340CharacterCellLeavesEveryColumnInsideTheView) {
    test::GuiHarness gui{{1280, 800}};
    std::string conn =
        "host=billing-db1.prod.example.internal port=5432 user=replicator passfile=/var/lib/kvb/.pgpass "
        "channel_binding=prefer application_name=billing_db2_standby sslmode=verify-full "
        "sslcert=/var/lib/kvb/.postgresql/replicator.crt sslkey=/var/lib/kvb/.postgresql/replicator.key "
        "sslrootcert=/etc/kvb/tls/root-ca.pem target_session_attrs=any keepalives=1 keepalives_idle=30";
    conn.resize(340);
    struct Row {
        std::string name, value, reset, source;
    };
    std::vector<Row> rows{
        {"primary_conninfo", conn, "", "configuration file"},
        {"autovacuum_naptime", "30s", "1min", "configuration file"},
        {"work_mem", "64MB", "4MB", "session"},
    };
    constexpr float kView = 1200.0f;
    float widen_to = 0.0f;
    ImGuiTable* table = nullptr;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({kView, 600});
        Window page{"page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings};
        Table t{"##settings", 4,
                ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollX |
                    ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV};
        if (!t) return;
        for (int c = 0; c < 4; ++c) {
            Id id{c};
            ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed);
        }
        const FitColumns fit{rows_key(rows.data(), rows.size())};
        if (widen_to > 0.0f) ImGui::TableSetColumnWidth(1, widen_to);
        widen_to = 0.0f;
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (const char* caption : {"Name", "Value", "Reset Value", "Source"}) {
            ImGui::TableNextColumn();
            header_label(caption);
        }
        for (const Row& r : rows) {
            ImGui::TableNextRow();
            for (const std::string* cell : {&r.name, &r.value, &r.reset, &r.source}) {
                ImGui::TableNextColumn();
                cell_text(*cell);
            }
        }
        table = ImGui::GetCurrentTable();
    };
    gui.frames(kFramesToFit + 1, draw);
    ASSERT_NE(table, nullptr);
    const float right = table->InnerClipRect.Max.x;
    EXPECT_LE(right, kView);
    for (int n = 0; n < 4; ++n) {
        EXPECT_LE(table->Columns[n].MaxX, right + 0.5f) << "column " << n << " is in view";
    }
    EXPECT_NEAR(table->Columns[0].WidthGiven, cell_text_width("autovacuum_naptime"), 1.0f) << "a name is whole";
    EXPECT_NEAR(table->Columns[3].WidthGiven, cell_text_width("configuration file"), 1.0f) << "a short text is whole";
    EXPECT_LT(table->Columns[1].WidthGiven, cell_text_width(conn) / 3.0f);
    const std::string drawn = test::drawn_glyphs("page");
    EXPECT_NE(drawn.find(std::string(cut_mark())), std::string::npos) << "the cut value ends in the mark";
    EXPECT_TRUE(test::shows_whole_on_hover(gui, draw, "page", conn.substr(0, 60)));

    // Dragged wider by the operator, the column keeps its width; a new reply
    // with the same long value does not narrow it.
    widen_to = 2500.0f;
    gui.frames(2, draw);
    rows.push_back({"wal_level", "replica", "replica", "default"});
    gui.frames(kFramesToFit + 1, draw);
    EXPECT_NEAR(table->Columns[1].WidthGiven, 2500.0f, 1.0f);
}

// A link (an owner's or a role's name in a list) is held to the same share
// as a cell's text: cut there with the mark, whole on hover, and the column
// after it in view.
TEST(FitCap, ALongLinkTakesOnlyTheShareOfTheView) {
    test::GuiHarness gui{{1280, 800}};
    std::string name;
    while (name.size() < 340) name += "reporting_owner_" + std::to_string(name.size()) + "_";
    name.resize(340);
    constexpr float kView = 1200.0f;
    ImGuiTable* table = nullptr;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({kView, 600});
        Window page{"page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings};
        Table t{"##owners", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY};
        if (!t) return;
        for (int c = 0; c < 2; ++c) {
            Id id{c};
            ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed);
        }
        const FitColumns fit{rows_key(&name, 1)};
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        (void)link_label(name);
        ImGui::TableNextColumn();
        cell_text("after the link");
        table = ImGui::GetCurrentTable();
    };
    gui.frames(kFramesToFit + 1, draw);
    ASSERT_NE(table, nullptr);
    EXPECT_LE(table->Columns[0].WidthGiven, kView * kFitShareOfView + 1.0f);
    EXPECT_LE(table->Columns[1].MaxX, table->InnerClipRect.Max.x + 0.5f) << "the column after it is in view";
    EXPECT_NE(test::drawn_glyphs("page").find(std::string(cut_mark())), std::string::npos) << "it ends in the mark";
    EXPECT_TRUE(test::shows_whole_on_hover(gui, draw, "page", name.substr(0, 40)));
}

// A list's last column stretches past the share a long comment asks of it:
// the comment is drawn, and cut with the mark, at the column's edge, and
// the pointer on the mark, well past the share, shows it whole.
TEST(FitCap, TheMarkOfACutCellInAStretchedColumnShowsTheWholeText) {
    test::GuiHarness gui{{900, 550}};
    std::string comment;
    while (comment.size() < 12 * 1024) comment += "reconciled order of the field " + std::to_string(comment.size()) + " ";
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 550});
        Window page{"page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings};
        Table t{"##databases", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Resizable};
        if (!t) return;
        ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("##comment", ImGuiTableColumnFlags_WidthStretch);
        const FitColumns fit{rows_key(&comment, 1)};
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        cell_text("ledger");
        ImGui::TableNextColumn();
        cell_text(comment);
    };
    gui.frames(kFramesToFit + 1, draw);
    const std::optional<ImVec2> start = test::drawn_text_at("page", "reconciled");
    const std::optional<ImVec2> mark = test::drawn_text_at("page", cut_mark());
    ASSERT_TRUE(start && mark) << test::drawn_glyphs("page").substr(0, 80);
    EXPECT_GT(mark->x - start->x, 900.0f * kFitShareOfView + 100.0f) << "the mark is past the share";
    gui.move_mouse({mark->x + 2.0f, mark->y + 3.0f});
    gui.frames(3, draw);
    const ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
    ASSERT_TRUE(tip != nullptr && tip->Active) << "no tooltip at the mark";
    EXPECT_NE(test::drawn_glyphs("##Tooltip").find("reconciledorderofthefield0"), std::string::npos);
}

// The loop draws only after events: a fit measured in one frame and applied
// in the next asks for that frame, and a table that has settled asks for none.
TEST_F(FitFixture, AFitAsksForTheFrameThatAppliesItAndASettledTableForNone) {
    FrameRequest request;
    install_frame_request(&request);
    const auto asked = [&] {
        request.wanted = false;
        frame();
        return request.wanted;
    };
    EXPECT_TRUE(asked()) << "the first frame measures";
    EXPECT_FALSE(asked());
    EXPECT_FALSE(asked()) << "settled";
    rows.push_back("a much wider row than before");
    EXPECT_TRUE(asked()) << "new rows measure";
    EXPECT_FALSE(asked());
    header = "A caption wider than every row of the table";
    EXPECT_TRUE(asked()) << "a caption wider than its column";
    EXPECT_FALSE(asked());
    install_frame_request(nullptr);
}

// A line of controls that starts or stops scrolling takes its new height in
// the next frame, and asks for it.
TEST(SidewaysRowFrames, StartingOrStoppingToScrollAsksForAFrame) {
    test::GuiHarness gui{{900, 550}};
    FrameRequest request;
    install_frame_request(&request);
    SidewaysRow row;
    float width = 800.0f;
    const auto asked = [&] {
        request.wanted = false;
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({width, 200});
            ImGui::Begin("page");
            row.draw("##row", [] {
                for (int i = 0; i < 8; ++i) {
                    if (i > 0) ImGui::SameLine();
                    ImGui::Button("A control");
                }
            });
            ImGui::End();
        });
        return request.wanted;
    };
    for (int i = 0; i < 3; ++i) asked();
    EXPECT_FALSE(asked()) << "wide enough: no scroll bar, nothing to ask";
    width = 300.0f;
    bool any = false;
    for (int i = 0; i < 3; ++i) any = asked() || any;
    EXPECT_TRUE(any) << "the scroll bar came";
    EXPECT_FALSE(asked()) << "settled";
    EXPECT_NEAR(row.height(), ImGui::GetFrameHeight() + ImGui::GetStyle().ScrollbarSize, 0.5f);
    install_frame_request(nullptr);
}

// A new table whose columns have no first width: ImGui fits them itself in
// its first frames, to the body and its own header widget, which would cut a
// header made of a caption and a check box.
TEST(FitColumnsHeader, AWideHeaderOfItsOwnWidgetsKeepsItsWidthThroughImGuisFirstFits) {
    test::GuiHarness gui{{900, 550}};
    bool changed = false;
    float given = 0.0f;
    float needed = 0.0f;
    for (int frame = 0; frame < 6; ++frame) {
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({900, 550});
            ImGui::Begin("page");
            {
                Table t{"##t", 2, ImGuiTableFlags_Resizable | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX};
                if (t) {
                    ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed);
                    ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed);
                    const int rows = 1;
                    const FitColumns fit{rows_key(&rows, 1)};
                    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
                    ImGui::TableSetColumnIndex(0);
                    {
                        Group header;
                        ImGui::TextUnformatted("Value");
                        ImGui::SameLine();
                        ImGui::Checkbox("Changed only", &changed);
                    }
                    needed = ImGui::GetItemRectSize().x;
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    cell_text("on");
                    given = ImGui::GetCurrentTable()->Columns[0].WidthGiven;
                }
            }
            ImGui::End();
        });
    }
    EXPECT_GE(given + 1.0f, needed);
}

// A new reply is told by its key alone: lists in one place whose length or
// version differs by one must not share it, and no list has the key of a
// table never shown.
TEST(RowsKey, ListsOneRowOrOneVersionApartDiffer) {
    const int rows[4] = {};
    for (const void* at : {static_cast<const void*>(rows), static_cast<const void*>(rows + 1)}) {
        for (std::uint64_t n = 0; n < 64; ++n) {
            EXPECT_NE(rows_key(at, n), rows_key(at, n + 1)) << n;
            EXPECT_NE(rows_key(at, 3, n), rows_key(at, 3, n + 1)) << n;
        }
    }
    EXPECT_NE(rows_key(nullptr, 0), 0u);
}

TEST(CellText, ReportsItsWholeWidthOnOneLineInANarrowColumn) {
    test::GuiHarness gui{{900, 550}};
    struct Case {
        const char* text;
        const char* shown_as;  // the one line whose width is reported
    };
    const Case cases[] = {
        {"a text much wider than the fifty points of its column", "a text much wider than the fifty points of its column"},
        {"before upgrade\nkeep", "before upgrade keep"},
        {"one\r\ntwo\nthree", "one two three"},
        {"one\rtwo", "one two"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // What the cell lays out, the width its column is asked for: its
        // item covers only the column, where the text is drawn.
        ImVec2 item;
        gui.frame([&] {
            ImGui::Begin("page");
            {
                Table t{"##t", 1, ImGuiTableFlags_SizingFixedFit};
                if (t) {
                    ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, 50.0f);
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    const ImVec2 start = ImGui::GetCursorScreenPos();
                    cell_text(c.text);
                    const ImVec2 end = ImGui::GetCurrentWindow()->DC.CursorMaxPos;
                    item = ImVec2(end.x - start.x, ImGui::GetItemRectSize().y);
                }
            }
            ImGui::End();
        });
        // Each line is measured on its own, rounded up to a whole point.
        EXPECT_NEAR(item.x, ImGui::CalcTextSize(c.shown_as).x, 3.0f);
        EXPECT_FLOAT_EQ(item.x, cell_text_width(c.text));
        EXPECT_NEAR(item.y, ImGui::GetTextLineHeight(), 0.5f);
    }
}

}  // namespace
}  // namespace velk::ui
