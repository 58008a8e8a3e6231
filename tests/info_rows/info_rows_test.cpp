/*
 * Checks how caption and value rows turn data into text and how they appear in a Dear ImGui
 * window. The ValueText tests call the number and date formatters directly. The InfoRows tests
 * draw through a harness that runs GUI frames, then compare the captured text, the cursor
 * movement, the edited string or the vertex colours with what is expected. State that must last
 * from one frame to the next, such as a filter string or the current language, lives in the test
 * body and is captured by reference.
 */
#include "info_rows/info_rows.h"

#include "info_rows/value_text.h"
#include "support/colour_check.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "ui/shown_text.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velk::info_rows {
namespace {

using namespace std::chrono;

TEST(ValueText, FloatsAreShortestRoundTripWithoutExponent) {
    struct Case {
        float value;
        const char* text;
    };
    // NaN and the infinities are compared as text here and left out of the read-back loop, where
    // NaN could not pass: it never equals itself.
    const Case cases[] = {
        {1.5f, "1.5"},   {3.0f, "3"},     {2.0f, "2"},         {0.1f, "0.1"},  {-0.25f, "-0.25"},
        {1e20f, "100000000000000000000"}, {1e-5f, "0.00001"}, {0.0f, "0"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(f32_text(c.value), c.text);
    // Whatever the value, the text reads back as the same float.
    for (float v : {3.14159f, 123456.7f, 1.17549435e-38f, 3.4028235e38f}) EXPECT_EQ(std::stof(f32_text(v)), v);
    // Doubles keep their own shortest digits, not the float's.
    EXPECT_EQ(f64_text(0.1), "0.1");
    EXPECT_EQ(f64_text(2.0), "2");
    EXPECT_EQ(f64_text(1.0 / 3.0), "0.3333333333333333");
    // 1e300 is a 1 followed by 300 zeros, so without an exponent it takes 301 characters.
    EXPECT_EQ(f64_text(1e300).size(), 301u);
    for (double v : {3.141592653589793, 2812500000000.0, 1e-300}) EXPECT_EQ(std::stod(f64_text(v)), v);
}

TEST(ValueText, DatetimePadsTheDateButNotTheTime) {
    EXPECT_EQ(datetime_text(sys_days{2024y / 12 / 31} + 23h + 59min + 59s), "2024-12-31 23:59:59");
    // Month 1 and day 2 become 01 and 02, while the zero hour and minute stay single digits. The
    // case above has two digits in each of these fields, so it cannot show the difference.
    EXPECT_EQ(datetime_text(sys_days{2024y / 1 / 2} + 7s), "2024-01-02 0:0:7");
    EXPECT_EQ(datetime_text(sys_days{2024y / 3 / 7} + 9h + 5min + 3s), "2024-03-07 9:5:3");
}

struct InfoRows : ::testing::Test {
    test::GuiHarness gui;

    // Text drawn by `draw` inside a window, and whether the cursor moved.
    std::string drawn(const std::function<void()>& draw, bool* moved = nullptr) {
        // Declared outside the frame callback because the text is captured inside it but returned
        // after the frame has ended.
        std::string out;
        gui.frame([&] {
            ui::Window w("rows");
            // The cursor position belongs to the current window, so both readings are taken while
            // w is open.
            const float y = ImGui::GetCursorPosY();
            out = test::capture_text(draw);
            if (moved) *moved = ImGui::GetCursorPosY() != y;
        });
        return out;
    }
};

TEST_F(InfoRows, TypedRowsShowCaptionAndValue) {
    const Language& en = english();
    struct Case {
        // Each lambda has a type of its own; std::function lets them share one table.
        std::function<void()> draw;
        std::string text;
    };
    // The integer cases sit at the ends of their types, for example 2^64 - 1 and -2^31, so a
    // narrower or wrongly signed conversion would change the text. The last row shows that the
    // caption follows the language passed in.
    const std::vector<Case> cases = {
        {[&] { info_row_u64("oid", 0, en); }, "OID 0"},
        {[&] { info_row_u64("oid", std::numeric_limits<std::uint64_t>::max(), en); }, "OID 18446744073709551615"},
        {[&] { info_row_i32("oid", std::numeric_limits<std::int32_t>::min(), en); }, "OID -2147483648"},
        {[&] { info_row_u32("oid", 4294967295u, en); }, "OID 4294967295"},
        {[&] { info_row_port(65535, en); }, "Port 65535"},
        {[&] { info_row_bool("oid", true, en); }, "OID true"},
        {[&] { info_row_f32("oid", 1.5f, en); }, "OID 1.5"},
        {[&] { info_row_str("oid", "x", en); }, "OID x"},
        {[&] { info_row_datetime("oid", sys_days{2024y / 1 / 2} + 7s, en); }, "OID 2024-01-02 0:0:7"},
        {[&] { info_row_port(5432, russian()); }, "Порт 5432"},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.draw), c.text);
}

TEST_F(InfoRows, EmptyTextDrawsNothingButAnEmptyRoleStillShowsItsCaption) {
    // Starts as true so that the false expected below must have been written by drawn. The second
    // call then has to turn it back to true.
    bool moved = true;
    EXPECT_EQ(drawn([] { info_row_str("oid", "", english()); }, &moved), "");
    EXPECT_FALSE(moved) << "an empty text row takes no space";
    EXPECT_EQ(drawn([] { info_row_role("", english()); }, &moved), "Role");
    EXPECT_TRUE(moved);
}

TEST_F(InfoRows, MissingKeyShowsTheKeyAsCaptionButQuestionMarksInAHeaderCell) {
    EXPECT_EQ(drawn([] { info_row_u64("no_such_key", 7, english()); }), "no_such_key 7");
    EXPECT_EQ(drawn([] { tr_label_edit("no_such_key", english(), nullptr); }), "????");
}

TEST_F(InfoRows, ServerTextIsNeverAFormat) {
    // Covers printf specifiers, format braces and the ## and ### marks that ImGui labels use to
    // hide text or set an ID. All must come out as plain characters.
    EXPECT_EQ(drawn([] { info_row_str("oid", "%s %n {} ##x ###y", english()); }), "OID %s %n {} ##x ###y");
}

TEST_F(InfoRows, ResultLinesShowTheBodyOnlyWhenItIsNonEmptyText) {
    // The body is a quoted JSON string: its escaped quotes and \n are decoded before it is shown.
    EXPECT_EQ(drawn([] { show_result_lines("db-list", "Not Found", R"("no \"db\" here\n")"); }),
              "db-list\nNot Found\nno \"db\" here\n");
    EXPECT_EQ(drawn([] { show_result_lines("db-list", "Not Found", ""); }), "db-list\nNot Found");
    EXPECT_EQ(drawn([] { show_result_lines("db-list", "Not Found", std::nullopt); }), "db-list\nNot Found");
    // The byte FF never occurs in UTF-8, so this body is not text and is left out, just like an
    // empty or absent one.
    EXPECT_EQ(drawn([] { show_result_lines("db-list", "Not Found", "\xFF\xFE"); }), "db-list\nNot Found");
}

TEST_F(InfoRows, ResultLinesReadOnlyTheHeadOfAHugeBody) {
    // Drawn in every frame of a hover: a body of megabytes is read only as
    // far as a text is shown, so a fault far past that part hides nothing.
    std::string body(8u << 20, 'e');
    // Five characters replace five, so the body stays at 8 MiB.
    body.replace(0, 5, "head ");
    // A reader that checked the whole body would meet this invalid byte at the very end and drop
    // the text, as in the test above.
    body.back() = '\xFF';
    const std::string lines = drawn([&] { show_result_lines("sql", "Internal Server Error", body); });
    EXPECT_EQ(lines.substr(0, std::string_view("sql\nInternal Server Error\nhead ").size()),
              "sql\nInternal Server Error\nhead ");
    // The factor of two leaves room for the two heading lines on top of the shown part of the
    // body.
    EXPECT_LT(lines.size(), 2 * ui::kShownTextBytes);
}

TEST_F(InfoRows, HeaderCellFilterEditsTheBoundText) {
    std::string filter;
    ImVec2 centre;
    auto draw = [&] {
        ui::Window w("rows");
        tr_label_edit("oid", english(), &filter);
        // These calls describe the last item submitted, so they must directly follow the header
        // cell.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    };
    // The first frame only lays the cell out and fills centre, which the click needs.
    gui.frame(draw);
    gui.click(centre, draw);
    // Mixes a two-byte UTF-8 character with an ASCII one.
    gui.type("Жx", draw);
    gui.frame(draw);
    EXPECT_EQ(filter, "Жx");
}

TEST_F(InfoRows, CollapsingSectionKeepsItsStateAcrossALanguageSwitch) {
    const std::vector<std::string> lines = {"first", "", "second"};
    // A pointer, so that the language can be switched while draw, which captures it by reference,
    // stays the same.
    const Language* lang = &english();
    auto draw = [&] {
        ui::Window w("rows");
        collapsing_translated(lines, "oid", *lang);
    };
    // A list with no lines draws not even the header, unlike the list of blank lines further down,
    // which keeps it.
    EXPECT_EQ(drawn([&] { collapsing_translated({}, "oid", *lang); }), "");
    // Open at first; the empty line adds no row.
    std::string text = drawn([&] { collapsing_translated(lines, "oid", *lang); });
    EXPECT_NE(text.find("OID"), std::string::npos);
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);

    // The ID is built from the key "oid", not from the caption "OID", so the section must identify
    // itself by its key for the activation to reach it.
    const ImGuiID header = test::GuiHarness::id_in("rows", {"oid"});
    gui.activate(header, draw);  // closes it
    lang = &russian();
    text = drawn([&] { collapsing_translated(lines, "oid", *lang); });
    EXPECT_NE(text.find("OID"), std::string::npos);  // "OID" is also the Russian caption
    EXPECT_EQ(text.find("first"), std::string::npos) << "still closed after the switch";

    const std::vector<std::string> blank = {"", ""};
    text = drawn([&] { collapsing_translated(blank, "database", *lang); });
    EXPECT_NE(text.find(std::string(*tr(russian().texts, "database"))), std::string::npos);
    EXPECT_NE(drawn([&] { collapsing_translated(lines, "no_such_key", *lang); }).find("no_such_key"), std::string::npos);
}

// Emphasis and a set filter show in both styles: a value is drawn apart from
// its caption (the body text), Clear Filters while rows are hidden is filled
// apart from the plain button, and both stay legible: the value over the
// window, the button's caption over its fill.
TEST_F(InfoRows, EmphasisAndASetFilterStandApartInBothStyles) {
    for (const auto& style : test::both_styles()) {
        SCOPED_TRACE(style.first);
        const Language& lang = english();
        // Replaces ImGui's global style, which both the drawing and the later GetColorU32 calls
        // read.
        ImGui::GetStyle() = style.second;
        ImU32 caption = 0, value = 0, plain = 0, filled = 0, under = 0;
        // The second frame: in its first a new window measures and draws nothing.
        gui.frames(2, [&] {
            ui::Window w("accents");
            ImDrawList* list = ImGui::GetWindowDrawList();
            // The first vertex an item adds: its text's colour, a button's fill.
            const auto first_colour = [&](const std::function<void()>& item) {
                // Vertices are appended, so the old size is the index of the first one the item
                // adds. An item that draws nothing yields 0.
                const int from = list->VtxBuffer.Size;
                item();
                return from < list->VtxBuffer.Size ? list->VtxBuffer[from].col : 0u;
            };
            caption = first_colour([&] { tr_label("port", lang); });
            value = first_colour([&] { value_label("5432"); });
            plain = first_colour([&] { clear_filters_button(lang, false); });
            filled = first_colour([&] { clear_filters_button(lang, true); });
            under = ImGui::GetColorU32(ImGuiCol_WindowBg);
        });
        // These two assertions stop the test early: if the first vertex does not carry the
        // expected colour, the comparisons below mean nothing.
        ASSERT_EQ(caption, ImGui::GetColorU32(ImGuiCol_Text)) << "the caption is body text";
        ASSERT_EQ(plain, ImGui::GetColorU32(ImGuiCol_Button));
        // How a translucent colour looks depends on what lies behind it, so each is taken together
        // with the window background.
        const test::Seen body = test::seen(caption, under), strong = test::seen(value, under);
        EXPECT_GE(test::apart(strong, body), test::kSeenApart) << "emphasis shows";
        EXPECT_GE(test::contrast(strong, test::seen(under, under)), test::kLegible) << "and reads over the window";
        const test::Seen fill = test::seen(filled, under);
        EXPECT_GE(test::apart(fill, test::seen(plain, under)), test::kSeenApart) << "a set filter shows";
        // Here body, the body text colour, stands for the button's caption.
        EXPECT_GE(test::contrast(fill, body), test::kLegible) << "its caption reads over the fill";
    }
}

}  // namespace
}  // namespace velk::info_rows
