#include "ui/shown_text.h"

#include "agent/agent.h"
#include "info_rows/language.h"
#include "support/draw_room.h"
#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "tree/group/group.h"
#include "tree/tree.h"
#include "ui/code_view.h"
#include "ui/fonts.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/text_input.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <string>

namespace velk::ui {
namespace {

TEST(ShownPrefix, CutsAtTheLimitButNeverInsideACodePoint) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::size_t kept;
    };
    const Case cases[] = {
        {"short text whole", "abc", 3, 3},
        {"ascii at the limit", "abcdef", 4, 4},
        {"two-byte letter across the limit", "ab\xD0\xAF" "c", 3, 2},
        {"two-byte letter ending at the limit", "ab\xD0\xAF" "c", 4, 4},
        {"three-byte sign across the limit", "a\xE2\x80\xA6" "b", 3, 1},
        {"four-byte sign across the limit", "a\xF0\x9F\x98\x80" "b", 4, 1},
        {"a run of stray continuation bytes", std::string("a") + std::string(8, '\x80'), 5, 5},
        {"nothing left", "\xD0\xAF", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_prefix(c.text, c.limit), std::string_view(c.text).substr(0, c.kept));
    }
}

// A fitted table of two columns whose first cell holds `line`; when
// `first_width` is set, the first column keeps that width, as one the
// operator dragged there.
void fitted_cell_table(const std::string& line, ImGuiTableFlags more, float first_width = 0.0f) {
    Table table{"##t", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Resizable | more};
    if (!table) return;
    ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, first_width > 0.0f ? first_width : 100.0f);
    ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    const FitColumns fit{rows_key(&line, 1), first_width > 0.0f ? 1u : 0u};
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    cell_text(line);
    ImGui::TableSetColumnIndex(1);
    cell_text("x");
}

const std::string& huge_line() {
    static const std::string line(50u << 20, 'w');
    return line;
}

// Each helper that draws outside text, given a 50 MB line, and hovered
// where a hover shows more: the toolkit gets a bounded amount of it.
TEST(ShownText, AFiftyMegabyteLineReachesTheToolkitBounded) {
    const std::string& line = huge_line();
    struct Case {
        const char* name;
        std::function<void()> draw;  // at the top left of a 900 x 550 window
    };
    std::string scratch;
    std::string field = line;
    CodeView code;
    code.set_text(line);
    text::LayoutJob job{line, {{0, static_cast<std::uint32_t>(line.size()), {200, 200, 200, 255}}}};
    const Case cases[] = {
        {"label", [&] { text(line); }},
        {"coloured label", [&] { coloured_label(line, IM_COL32(255, 0, 0, 255)); }},
        {"label cut by its panel, hovered", [&] { text_whole_on_hover(line); }},
        {"truncated label", [&] { truncated_label(line, 300.0f); }},
        {"link", [&] { link_label(line); }},
        {"first line label", [&] { first_line_label(line); }},
        {"button caption", [&] { ImGui::Button(IdLabel(line, "b").c_str()); }},
        {"combo face, hovered",
         [&] {
             ImGui::SetNextItemWidth(200.0f);
             FaceCombo combo{"##c", line.c_str()};
         }},
        {"fitted table cell, hovered", [&] { fitted_cell_table(line, 0); }},
        {"read-only field", [&] { read_only_field("##r", line, scratch); }},
        {"field of a reply's value", [&] { input_text("##f", field); }},
        {"highlighted text", [&] { show_layout_job(job); }},
        {"code view", [&] {
             CodeViewOptions options;
             options.rows = 5;
             show_code_view("code", code, options);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::GuiHarness gui{{900, 550}};
        gui.move_mouse({20, 12});
        // The frames a fit takes, and one more that draws with it applied.
        for (int f = 0; f <= kFramesToFit; ++f) {
            gui.frame([&] {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({900, 550});
                Window w("page", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
                c.draw();
            });
            const test::DrawRoom room = test::draw_room();
            EXPECT_LT(room.vertices, test::kBoundedVertices) << "frame " << f;
            EXPECT_LT(room.indices, test::kBoundedIndices) << "frame " << f;
        }
    }
    EXPECT_EQ(field.size(), line.size()) << "the value being edited stays whole";
}

// A settled frame lays a long line out only as far as it is seen, while the
// line keeps the width of all that is shown of it, so the area it stands in
// still scrolls to its end.
TEST(ShownText, ALongLineIsLaidOutOnlyAsFarAsItIsSeen) {
    const std::string& line = huge_line();
    // A navigator whose one group is named with the line, among short ones.
    auto agent = std::make_shared<agent::Agent>();
    tree::Tree tree{agent};
    for (std::uint64_t i = 0; i < 3; ++i)
        tree.root->add_child(std::make_shared<tree::group::Group>(
            tree::NodeHeader({2 + i, 0, 0, tree::NodeType::Group}, i == 1 ? line : fmt::format("group {}", i), "",
                             net::make_address(), agent),
            tree.view_kind));
    // A line of a few KiB, whole within the bound: in a column dragged wider
    // than it, nothing cuts it but the view.
    const std::string few_kib(4096, 'w');
    struct Case {
        const char* name;
        std::function<void()> draw;
        bool item_is_the_line;  // the last item drawn is the line, as wide as all that is shown of it
    };
    const Case cases[] = {
        {"label", [&] { text(line); }, true},
        {"first line label", [&] { first_line_label(line); }, true},
        {"link", [&] { link_label(line); }, true},
        // Cut by its fitted column, which gives the line its share of the view.
        {"fitted table cell", [&] { fitted_cell_table(line, ImGuiTableFlags_ScrollX); }, false},
        {"fitted table cell of a few KiB, its column dragged wider",
         [&] { fitted_cell_table(few_kib, ImGuiTableFlags_ScrollX, cell_text_width(few_kib) + 100.0f); }, false},
        // Cut by the navigator's right edge.
        {"navigator row", [&] { tree.root->show_children(tree, false, info_rows::english()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::GuiHarness gui{{900, 550}};
        float drawn_width = 0.0f;
        const auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({900, 550});
            Window w("page", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_HorizontalScrollbar);
            c.draw();
            drawn_width = ImGui::GetItemRectSize().x;
        };
        // The frames a fit takes, and one more that draws with it applied.
        gui.frames(kFramesToFit + 1, draw);
        const std::string_view shown = shown_line(line);
        const std::string_view mark = cut_mark();
        const float whole = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x +
                            ImGui::CalcTextSize(mark.data(), mark.data() + mark.size()).x;
        if (c.item_is_the_line) {
            EXPECT_NEAR(drawn_width, whole, 1.0f);
        }
        EXPECT_NE(test::drawn_glyphs("page").find("www"), std::string::npos) << "the line is drawn";
        // 900 points hold a few hundred glyphs; four vertices each.
        EXPECT_LT(test::draw_room().vertices, 4 * 2048);
    }
}

TEST(ShownText, ACutLineEndsInTheMarkAndATableFitsWhatShows) {
    test::GuiHarness gui{{900, 550}};
    const std::string& line = huge_line();
    float fitted = 0.0f;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 550});
        Window w("page", nullptr, ImGuiWindowFlags_NoSavedSettings);
        Table table{"##t", 1, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollX};
        if (!table) return;
        ImGui::TableSetupColumn("##a", ImGuiTableColumnFlags_WidthFixed, 100.0f);
        const FitColumns fit{rows_key(&line, 1)};
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        cell_text(line);
        fitted = ImGui::GetCurrentTable()->Columns[0].WidthRequest;
    };
    for (int f = 0; f <= kFramesToFit; ++f) gui.frame(draw);
    const std::string_view shown = shown_line(line);
    ASSERT_LT(shown.size(), line.size());
    const float expected = shown_line_width(line);
    EXPECT_NEAR(cell_text_width(line), expected, 0.5f);
    EXPECT_NEAR(fitted, kFitShareOfView * (900.0f - 2.0f * ImGui::GetStyle().WindowPadding.x), 1.0f)
        << "the column takes its share of the view";

    // A label's text, as ImGui's log sees it: the shown part, then the mark.
    std::string logged;
    gui.frame([&] {
        Window w("log", nullptr, ImGuiWindowFlags_NoSavedSettings);
        logged = test::capture_text([&] { text(line); });
    });
    EXPECT_TRUE(logged.starts_with(shown));
    EXPECT_TRUE(logged.ends_with(cut_mark())) << logged.substr(logged.size() - 8);
    EXPECT_LE(logged.size(), shown.size() + cut_mark().size() + 1) << "at most a blank between the two";
}

// The lines a tooltip keeps are counted the way the toolkit wraps them: the
// prefix found for n lines lays out in n lines, up to the text's own count,
// or in one less where the toolkit, looking past a break for the next word,
// finds the prefix's last word short enough to join the line before.
TEST(WrappedLinesEnd, APrefixOfNLinesLaysOutInNLines) {
    test::GuiHarness gui{{900, 550}};
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"words", "host=db-standby-01.example port=5432 user=replicator application_name=billing_standby_2 "
                  "sslmode=verify-full sslrootcert=/etc/kvb/ca.crt target_session_attrs=read-write"},
        {"one long word", std::string(300, 'w')},
        {"blank runs at the breaks", "alpha      beta          gamma       delta     epsilon        zeta       eta"},
        {"line breaks, empty lines among them", "one\n\ntwo three four five six\n\n\nseven eight"},
        {"a line break inside a wrapped line", std::string(25, 'x') + " " + std::string(9, 'y') + "\n" +
                                                   std::string(12, 'z') + " " + std::string(20, 'q')},
        {"blanks and line breaks at the breaks", "aa bbbb \ncc dd  \n  ee\n\nff gggg hh \nii jjjjjj k\n lll mm"},
        {"wide letters", "\xD0\xA9\xD0\xA8 \xD0\xA9\xD0\xA8\xD0\xA9 \xD0\xA8\xD0\xA9\xD0\xA8\xD0\xA9 "
                         "\xD0\xA9\xD0\xA8\xD0\xA9\xD0\xA8\xD0\xA9\xD0\xA8"},
    };
    gui.frame([&] {
        const float line = ImGui::GetTextLineHeight();
        for (const auto& c : cases) {
            for (float wrap = 20.0f; wrap < 400.0f; wrap += 11.0f) {
                const std::string_view text = c.text;
                const auto lines_of = [&](std::string_view t) {
                    return std::lround(ImGui::CalcTextSize(t.data(), t.data() + t.size(), false, wrap).y / line);
                };
                const long all = lines_of(text);
                for (long n = 1; n <= all + 1; ++n) {
                    SCOPED_TRACE(::testing::Message() << c.name << ", wrapped at " << wrap << ", " << n << " lines");
                    const std::size_t end = wrapped_lines_end(text, wrap, static_cast<std::size_t>(n));
                    const long laid_out = lines_of(text.substr(0, end));
                    EXPECT_LE(laid_out, std::min(n, all));
                    EXPECT_GE(laid_out, std::min(n, all) - 1);
                    if (n >= all) {
                        EXPECT_EQ(end, text.size()) << "all of it";
                    }
                }
            }
        }
    });
}

TEST(ShownText, AManyLinedTextLaysOutABoundedNumberOfLines) {
    test::GuiHarness gui{{900, 550}};
    std::string many;
    for (std::size_t i = 0; i < 2 * kShownLines; ++i) many += "line\n";
    float height = 0.0f;
    gui.frame([&] {
        Window w("page", nullptr, ImGuiWindowFlags_NoSavedSettings);
        text(many);
        height = ImGui::GetItemRectSize().y;
    });
    EXPECT_FLOAT_EQ(height, static_cast<float>(kShownLines) * ImGui::GetTextLineHeight());

    // A text that fits keeps its last line and no mark.
    std::string fits;
    for (std::size_t i = 1; i < kShownLines; ++i) fits += "line\n";
    fits += "end";
    std::string logged;
    gui.frame([&] {
        Window w("log", nullptr, ImGuiWindowFlags_NoSavedSettings);
        logged = test::capture_text([&] { text(fits); });
    });
    EXPECT_TRUE(logged.ends_with("end")) << logged.substr(logged.size() - 8);
}

TEST(ShownText, TheCodeViewScrollsNoWiderThanItShows) {
    test::GuiHarness gui{{900, 550}};
    CodeView view;
    view.set_text(huge_line());
    ImGuiWindow* child = nullptr;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 550});
        Window w("code", nullptr, ImGuiWindowFlags_NoSavedSettings);
        show_code_view("view", view, {});
        // BeginChild names its window "<parent>/<id>_<hash>".
        child = test::GuiHarness::window(fmt::format("code/view_{:08X}", ImGui::GetID("view")));
    };
    gui.frame(draw);
    ASSERT_NE(child, nullptr);
    ImFont* mono = font(TextStyle::Monospace);
    const float advance = mono->CalcTextSizeA(mono->FontSize, FLT_MAX, 0.0f, " ").x;
    EXPECT_LT(child->ContentSize.x, static_cast<float>(kShownLineBytes + 16) * advance);
    EXPECT_GT(child->ContentSize.x, static_cast<float>(kShownLineBytes) * advance);
}

}  // namespace
}  // namespace velk::ui
