/*
 * Drives the code view through whole GUI frames and reads back its text, selection, scroll
 * position and drawn vertices. A test changes the view or the options, runs a frame, and then
 * inspects the response and the child window that the fixture's draw stored. Mouse positions are
 * computed from that child window, so a frame has to be drawn before the first click. Two tests
 * bring their own draw function, one to put the view inside a scrolling area and one to bind an
 * editor to a caller's string.
 */
#include "ui/code_view.h"

#include "support/gui_harness.h"
#include "support/text_capture.h"
#include "text/theme.h"
#include "ui/fonts.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

namespace velk::ui {
namespace {

std::string numbered_lines(int n, std::string_view word = "LOG") {
    std::string out;
    for (int i = 0; i < n; ++i) out += fmt::format("{} line {}\n", word, i);
    return out;
}

TEST(LineNumbers, OffsetNumbersAndBlanksBelowOne) {
    EXPECT_EQ(line_number_text(0, 0), "1");
    EXPECT_EQ(line_number_text(9, 0), "10");
    // A result view whose rows start at position 2: line k shows k + 2 - 2.
    EXPECT_EQ(line_number_text(0, 0 - 2), "");
    EXPECT_EQ(line_number_text(1, 0 - 2), "");
    EXPECT_EQ(line_number_text(2, 0 - 2), "1");
    EXPECT_EQ(line_number_text(3, 5 - 2), "7");
}

struct CodeViewGui : ::testing::Test {
    test::GuiHarness gui;
    CodeView view{text::CodeLanguage::Sql};
    CodeViewOptions options;
    // Overwritten by each draw, so it holds the latest frame's response only; a one-frame event
    // such as submit must be read before another frame runs.
    CodeViewResponse last;
    ImGuiWindow* child = nullptr;

    // Position and size are forced in each frame so that computed mouse positions stay valid. The
    // child's name contains an ID hashed from the current ID stack, so it must be looked up while
    // the "code" window is still open.
    void draw() {
        ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({900, 600}, ImGuiCond_Always);
        Window w("code", nullptr, ImGuiWindowFlags_NoSavedSettings);
        last = show_code_view("view", view, options);
        // BeginChild names its window "<parent>/<id>_<hash>".
        child = test::GuiHarness::window(fmt::format("code/view_{:08X}", ImGui::GetID("view")));
    }
    std::function<void()> fn() {
        return [this] { draw(); };
    }
    void frame() { gui.frame(fn()); }

    // Screen position of a line and column of the text.
    ImVec2 at(std::size_t line, std::size_t col) {
        ImFont* mono = ui::font(TextStyle::Monospace);
        // One space stands for the width of every column, which holds only because the font is
        // monospaced.
        const float advance = mono->CalcTextSizeA(mono->FontSize, FLT_MAX, 0, " ").x;
        const float line_h = mono->FontSize;
        const std::size_t lines = view.doc.line_count();
        int d = 1;
        // Counts the digits of the largest line number shown: 200 lines with no offset go 200, 20,
        // 2 and give d = 3, so the gutter is four columns wide.
        for (std::int64_t n = static_cast<std::int64_t>(lines) + options.line_number_offset; n >= 10; n /= 10) ++d;
        const float gutter = options.line_numbers ? (d + 1) * advance : std::floor(advance * 0.5f);
        const float pad = std::floor(advance * 0.5f);
        // Aims a fifth of a column past the column's left edge and at the middle of the line, so
        // the caret lands before that character and not after it.
        return {child->DC.CursorStartPos.x + gutter + (col + 0.2f) * advance,
                child->DC.CursorStartPos.y + pad + (line + 0.5f) * line_h};
    }

    // Ctrl stays down for all the frames the key press takes and is then released, or later typing
    // would be read as shortcuts.
    void with_ctrl(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        gui.key(key, fn());
        io.KeyCtrl = false;
    }
    // Looks for the exact packed colour, alpha included, among the vertices of the child's last
    // drawn frame.
    bool drew_colour(ImU32 c) const {
        for (const ImDrawVert& v : child->DrawList->VtxBuffer)
            if (v.col == c) return true;
        return false;
    }
};

TEST_F(CodeViewGui, ReadOnlyViewSelectsAndCopiesButDoesNotEdit) {
    view.set_text("select 1;\nselect 2;");
    frame();
    ASSERT_NE(child, nullptr);
    // Clicking gives the view the keyboard, so the unchanged text shows that the edits were
    // refused and not that the keys went elsewhere.
    gui.click(at(0, 0), fn());
    gui.type("x", fn());
    gui.key(ImGuiKey_Backspace, fn());
    EXPECT_EQ(view.text(), "select 1;\nselect 2;");
    with_ctrl(ImGuiKey_A);
    with_ctrl(ImGuiKey_C);
    EXPECT_STREQ(ImGui::GetClipboardText(), "select 1;\nselect 2;");
}

TEST_F(CodeViewGui, DraggingSelectsAcrossLines) {
    view.set_text("select 1;\nselect 2;");
    frame();
    // Each mouse step gets a frame of its own, because Dear ImGui derives presses and drags from
    // the change between frames.
    gui.move_mouse(at(0, 7));
    frame();
    gui.press_mouse();
    frame();
    gui.move_mouse(at(1, 6));
    frame();
    gui.release_mouse();
    frame();
    // The drag starts before the "1" at column 7 and ends after "select" on the next line, so the
    // line break is part of the selection.
    EXPECT_EQ(text::selected_text(view.doc, view.caret), "1;\nselect");
    gui.double_click(at(1, 2), fn());
    EXPECT_EQ(text::selected_text(view.doc, view.caret), "select");
}

TEST_F(CodeViewGui, EditorTypesCompletesAndSubmitsOnCtrlEnter) {
    text::Completer words = text::Completer::sql();
    words.add("accounts");
    options.editable = true;
    // The options hold just a pointer, so no frame may be drawn with them once words has gone out
    // of scope.
    options.completer = &words;
    options.rows = 2;
    frame();
    gui.click(at(0, 0), fn());
    gui.type("sel", fn());
    frame();
    ASSERT_FALSE(view.suggestions.empty());
    EXPECT_EQ(view.suggestions.front(), "SELECT");
    gui.key(ImGuiKey_Tab, fn());
    EXPECT_EQ(view.text(), "SELECT");
    gui.type(" * from acc", fn());
    gui.key(ImGuiKey_Enter, fn());  // takes the offered "accounts"
    EXPECT_EQ(view.text(), "SELECT * from accounts");
    // No suggestion is on offer any more, so the same key now breaks the line.
    gui.key(ImGuiKey_Enter, fn());
    EXPECT_EQ(view.text(), "SELECT * from accounts\n");

    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeyShift = true;
    // The key is set by hand and one frame is run, so that last still holds the response to the
    // press. Shift is down too, and the view must submit all the same.
    io.KeysDown[ImGuiKey_Enter] = true;
    frame();
    EXPECT_TRUE(last.submit);
    io.KeysDown[ImGuiKey_Enter] = false;
    io.KeyCtrl = io.KeyShift = false;
    frame();
    EXPECT_FALSE(last.submit);
    EXPECT_EQ(view.text(), "SELECT * from accounts\n") << "Ctrl+Enter inserts no line break";

    // A single undo takes back the line break typed earlier, so the submit in between left no undo
    // step.
    with_ctrl(ImGuiKey_Z);
    EXPECT_EQ(view.text(), "SELECT * from accounts");
}

TEST_F(CodeViewGui, CtrlEnterWithoutFocusDoesNothing) {
    options.editable = true;
    view.set_text("select 1");
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[ImGuiKey_Enter] = true;
    frame();
    EXPECT_FALSE(last.submit);
    EXPECT_FALSE(last.focused);
    io.KeysDown[ImGuiKey_Enter] = false;
    io.KeyCtrl = false;
}

TEST_F(CodeViewGui, ThemeFollowsTheDarkFlagInTheNextFrame) {
    view.set_text("select 1");
    frame();
    const text::Palette& dark = text::palette_for(true);
    const text::Palette& light = text::palette_for(false);
    // Packs the palette entry with full alpha, the form in which vertices store it, so that
    // drew_colour can compare for equality.
    const ImU32 dark_kw = IM_COL32(dark.of(text::TokenKind::Keyword).r, dark.of(text::TokenKind::Keyword).g,
                                   dark.of(text::TokenKind::Keyword).b, 255);
    const ImU32 light_kw = IM_COL32(light.of(text::TokenKind::Keyword).r, light.of(text::TokenKind::Keyword).g,
                                    light.of(text::TokenKind::Keyword).b, 255);
    EXPECT_TRUE(drew_colour(dark_kw));
    EXPECT_FALSE(drew_colour(light_kw));
    options.dark = false;
    frame();
    EXPECT_TRUE(drew_colour(light_kw));
    EXPECT_FALSE(drew_colour(dark_kw));
}

TEST_F(CodeViewGui, LongLogDrawsOnlyWhatIsVisibleAndFollowsTheEnd) {
    view = CodeView(text::CodeLanguage::Log);
    options.stick_to_bottom = true;
    // The long line has no line break at its end, so the text appended below continues it before
    // starting new lines.
    view.set_text(numbered_lines(200000) + std::string(100000, 'x'));  // and one very long line
    frame();
    // Dear ImGui applies a requested scroll when the window begins its next frame, so the end is
    // reached in the second one.
    frame();
    EXPECT_GT(child->Scroll.y, 0.0f) << "a new text starts at its end";
    EXPECT_GE(child->Scroll.y, child->ScrollMax.y - 1.0f);
    // A screen of text, however long the text and its lines are.
    EXPECT_LT(child->DrawList->VtxBuffer.Size, 30000);

    view.set_text(view.text() + numbered_lines(10, "ERROR"));
    frame();
    frame();
    EXPECT_GE(child->Scroll.y, child->ScrollMax.y - 1.0f) << "still at the end after more text";

    ImGui::SetScrollY(child, 1000.0f);
    // Lets the new scroll position take effect before the text changes; otherwise the view would
    // still count as being at its end.
    frame();
    view.set_text(view.text() + numbered_lines(10));
    frame();
    frame();
    EXPECT_NEAR(child->Scroll.y, 1000.0f, 1.0f) << "scrolled away: new text does not pull the view";
}

// A result view that never scrolls itself stands in an area that scrolls
// both ways: its widest line is reached by scrolling that area, whatever
// the area's width; an editor keeps the width it is given.
TEST_F(CodeViewGui, AViewWithoutScrollBarsGrowsToItsWidestLineInsideAScrollingArea) {
    const std::string tail = "query_start_END";
    // The tail starts at column 321, after 18 + 300 + 3 characters, which puts it well outside an
    // area 500 pixels wide.
    view.set_text("| pid | usename | " + std::string(300, '-') + " | " + tail + " |\n| 1 | anna |\n");
    options.rows = kAllLines;
    options.own_scrollbar = false;
    ImGuiWindow* area = nullptr;
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
        ImGui::SetNextWindowSize({500, 300}, ImGuiCond_Always);
        Window w("code", nullptr, ImGuiWindowFlags_NoSavedSettings);
        Child results("results", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar);
        // Taken while the child is the current window. The view's own window is nested in it, so
        // the area's name is the prefix of the view's.
        area = ImGui::GetCurrentWindow();
        last = show_code_view("view", view, options);
        child = test::GuiHarness::window(fmt::format("{}/view_{:08X}", area->Name, ImGui::GetID("view")));
    };
    const auto drawn = [&] {
        return test::drawn_glyphs(child->Name);
    };
    // The content size measured in one frame sets the scroll range in the next, so one frame would
    // not be enough.
    gui.frames(2, draw);
    ASSERT_NE(child, nullptr);
    EXPECT_GT(child->Size.x, area->InnerRect.GetWidth()) << "wider than the area";
    EXPECT_FALSE(child->ScrollbarX);
    EXPECT_FALSE(child->ScrollbarY);
    ASSERT_GT(area->ScrollMax.x, 0.0f) << "the area scrolls to the view's end";
    EXPECT_EQ(drawn().find(tail), std::string::npos) << "out of sight before scrolling";
    ImGui::SetScrollX(area, area->ScrollMax.x);
    gui.frames(2, draw);
    EXPECT_NE(drawn().find(tail), std::string::npos) << "the line's end is drawn once the area is scrolled";

    // The text stays the same and only editable changes, so the narrower width comes from that
    // option alone.
    options.editable = true;
    ImGui::SetScrollX(area, 0.0f);
    gui.frames(2, draw);
    EXPECT_LE(child->Size.x, area->InnerRect.GetWidth() + 1.0f) << "an editor keeps the area's width";
}

TEST_F(CodeViewGui, BoundEditorTakesOutsideTextAndWritesEditsBack) {
    std::string query = "select";
    CodeView editor{text::CodeLanguage::Sql};
    auto draw = [&] {
        Window w("code", nullptr, ImGuiWindowFlags_NoSavedSettings);
        show_code_editor("request_code", query, editor, CodeViewOptions{});
    };
    gui.frame(draw);
    EXPECT_EQ(editor.text(), "select");
    // Changes the caller's string behind the editor's back; the next frame has to notice the
    // difference and load it.
    query += " 1";  // "repeat" appends to the editor's text
    gui.frame(draw);
    EXPECT_EQ(editor.text(), "select 1");
}

}  // namespace
}  // namespace velk::ui
