/*
 * Pins down the text model behind the code editor, from the document up to completion. The
 * document tests fix line starts, columns, colour spans and the repair of broken UTF-8. The `Edit`
 * tests drive one document and one caret through moves, edits, selection and undo, each step
 * starting where the last one left off, so their order matters. Positions are byte offsets into
 * the UTF-8 text, not characters or columns. The last test covers the word list that completion
 * draws from.
 */
#include "text/code_document.h"
#include "text/code_edit.h"
#include "text/completer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::text {
namespace {

// The line feeds sit at bytes 9, 13 and 14, so the lines start at 0, 10, 14 and 15. The carriage
// return stays in its line's text but takes no column.
TEST(CodeDocument, LineIndexColumnsAndSpans) {
    CodeDocument doc(CodeLanguage::Log);
    doc.set_text("ERROR one\n\tx\r\n\nlast WARNING");
    ASSERT_EQ(doc.line_count(), 4u);
    EXPECT_EQ(doc.line(0), "ERROR one");
    EXPECT_EQ(doc.line(1), "\tx\r");
    EXPECT_EQ(doc.line(2), "");
    EXPECT_EQ(doc.line(3), "last WARNING");
    EXPECT_EQ(doc.line_of(0), 0u);
    EXPECT_EQ(doc.line_of(9), 0u);   // the line feed belongs to its line
    EXPECT_EQ(doc.line_of(10), 1u);
    EXPECT_EQ(doc.line_of(doc.text().size()), 3u);
    // "last WARNING" is the widest line, with 12 characters.
    EXPECT_EQ(doc.max_columns(), 12u);
    EXPECT_EQ(column_of(doc.line(1), 3), 5u) << "tab is four columns, CR none";
    // Byte 2 lies inside ERROR and the last byte inside WARNING; the two severities must get
    // different kinds.
    EXPECT_EQ(doc.spans()[doc.span_index_at(2)].kind, TokenKind::Keyword);
    EXPECT_EQ(doc.spans()[doc.span_index_at(doc.text().size() - 1)].kind, TokenKind::Type);

    // The text stays the same here, so the generation has to grow for the language change alone,
    // or anything keyed on it would keep the old colours.
    const std::uint64_t gen = doc.generation();
    doc.set_language(CodeLanguage::Plain);
    EXPECT_TRUE(doc.spans().empty());
    EXPECT_GT(doc.generation(), gen);

    CodeDocument empty;
    EXPECT_EQ(empty.line_count(), 1u);
    EXPECT_EQ(empty.line(0), "");
}

// The view draws from spans made per block of lines; every visible byte
// must get the colour the whole text's tokenisation gives it, across block
// edges, and a block comment that may run over lines keeps the text whole.
TEST(CodeDocument, BlockSpansColourEveryByteAsTheWholeText) {
    const auto repeat = [](std::string_view line, std::size_t lines) {
        std::string out;
        for (std::size_t i = 0; i < lines; ++i) out += line;
        return out;
    };
    // Case lengths are built from the block size, so they still cross a block edge if that
    // constant changes.
    const std::size_t n = CodeDocument::kSpanBlockLines;
    struct Case {
        const char* what;
        CodeLanguage language;
        std::string text;
        bool split;
    };
    // The first case has 2n + 5 lines and so passes two block edges. The string and blank-line
    // cases repeat a pair of lines n times, which puts an edge between pairs. The last two expect
    // no cut: one for its comment, one that is short.
    const std::vector<Case> cases = {
        {"log lines", CodeLanguage::Log,
         repeat("2026-12-15 UTC [12] app@sales ERROR:  relation \"orders\" at http://x/y count(3)\n", 2 * n + 5), true},
        {"a string open at the line end", CodeLanguage::Log, repeat("LOG \"open WARNING\n\tFATAL next\n", n), true},
        {"no final line feed", CodeLanguage::Sql, repeat("SELECT now ()\n", n) + "FROM t -- tail", true},
        {"blank lines and a trailing line feed", CodeLanguage::Sql, repeat("\n  \n", n) + "INT 'x''y'\n", true},
        {"a block comment over the block edge", CodeLanguage::Log,
         "@@ opened\n" + repeat("ERROR inside\n", n + 3) + "## LOG after\n", false},
        {"a short text", CodeLanguage::Sql, "SELECT 1 /* c */\nFROM t\n", false},
    };
    for (const Case& c : cases) {
        CodeDocument doc(c.language);
        doc.set_text(c.text);
        const auto whole = doc.spans();
        ASSERT_FALSE(whole.empty()) << c.what;
        EXPECT_EQ(doc.line_spans(0).spans.size() < whole.size(), c.split) << c.what;
        // Counted rather than checked byte by byte, so a broken case reports one number instead of
        // thousands of failures.
        std::size_t wrong = 0;
        for (std::size_t ln = 0; ln < doc.line_count(); ++ln) {
            // `end` is the first byte the block's spans no longer cover; every visible byte of the
            // line must lie before it.
            const auto [spans, end] = doc.line_spans(ln);
            for (std::size_t at = doc.line_start(ln); at < doc.line_end(ln); ++at) {
                const char ch = doc.text()[at];
                if (ch == ' ' || ch == '\t' || ch == '\r') continue;  // blanks draw nothing
                ASSERT_FALSE(spans.empty()) << c.what;
                ASSERT_LT(at, end) << c.what;
                // Kinds are compared, not span indexes, because the index within a block differs
                // from the one in the whole text.
                if (spans[span_index_at(spans, at)].kind != whole[doc.span_index_at(at)].kind) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}

TEST(CodeDocument, IllFormedTextIsRepairedOnEntry) {
    CodeDocument doc;
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    doc.set_text(std::string("a\xFF" "b"));
    EXPECT_EQ(doc.text(), "a\xEF\xBF\xBD" "b");
    // The repaired byte became the three bytes of U+FFFD, at 1 to 3. The arguments are start and
    // end: a length of 4 would take the "b" too. The new text is a lead byte without its second
    // byte, so it is repaired in turn.
    doc.replace(1, 4, "\xC3");
    EXPECT_EQ(doc.text(), "a\xEF\xBF\xBD" "b");
}

// The tab covers columns 1 to 5, four wide wherever it starts, and Ж runs from 5 to 6. Column 2 is
// one away from the tab's start and three from its end, so it gives byte 1; column 4 is the
// reverse and gives byte 2. Past the end the result is the line's length.
TEST(Columns, ByteAtColumnPicksTheNearestBoundary) {
    const std::string_view line = "a\tЖb";
    EXPECT_EQ(byte_at_column(line, 0), 0u);
    EXPECT_EQ(byte_at_column(line, 1), 1u);
    EXPECT_EQ(byte_at_column(line, 2), 1u);  // nearer the tab's start
    EXPECT_EQ(byte_at_column(line, 4), 2u);  // nearer its end
    EXPECT_EQ(byte_at_column(line, 5), 2u);
    EXPECT_EQ(byte_at_column(line, 6), 4u);  // after the two-byte Ж
    EXPECT_EQ(byte_at_column(line, 99), line.size());
}

// GoogleTest builds a new fixture for each test, so nothing carries over between them. Within one
// test, `text()` swaps the content and places the caret anew but keeps the same two objects.
struct Edit : ::testing::Test {
    CodeDocument doc{CodeLanguage::Sql};
    Caret caret;
    void text(std::string_view t, std::size_t at) {
        doc.set_text(std::string(t));
        place_caret(doc, caret, at, false);
    }
};

// The lines start at 0, 11 and 13. The caret starts in column 8, and that column must outlast both
// the jump to byte 0 and the one-letter line, as 13 + 8 shows. Sideways moves follow, then the
// limits at both ends of the text.
TEST_F(Edit, MovesByCharWordLineAndKeepTheColumnThroughShortLines) {
    text("select id,\nx\nfrom  users", 8);
    move_caret(doc, caret, Move::Up, false);
    EXPECT_EQ(caret.pos, 0u) << "up from the first line: its start";
    move_caret(doc, caret, Move::Down, false);
    EXPECT_EQ(caret.pos, 12u) << "short line: its end";
    move_caret(doc, caret, Move::Down, false);
    EXPECT_EQ(caret.pos, 13u + 8u) << "the column comes back on a long line";
    move_caret(doc, caret, Move::LineStart, false);
    EXPECT_EQ(caret.pos, 13u);
    move_caret(doc, caret, Move::WordRight, false);
    EXPECT_EQ(caret.pos, 19u) << "over the word and the blanks after it";
    // The `true` keeps the other end at 19, so moving back to 13 selects the word with its blanks.
    move_caret(doc, caret, Move::WordLeft, true);
    EXPECT_EQ(caret.pos, 13u);
    EXPECT_EQ(selected_text(doc, caret), "from  ");
    move_caret(doc, caret, Move::Right, false);
    EXPECT_EQ(caret.pos, 19u) << "Right collapses a selection to its far edge";
    move_caret(doc, caret, Move::DocEnd, false);
    move_caret(doc, caret, Move::Right, false);
    EXPECT_EQ(caret.pos, doc.text().size());
    // Ten lines up from the third line goes past the top, which must end at the start of the text.
    move_caret(doc, caret, Move::PageUp, false, 10);
    EXPECT_EQ(caret.pos, 0u);
}

// Ж takes bytes 1 and 2, so the selecting step goes from 1 to 3. After "xy" replaces it, three
// backspaces remove y, x and a; the fourth finds the caret at 0 and must change nothing. The
// second forward delete likewise meets an empty text.
TEST_F(Edit, TypingReplacesTheSelectionAndStepsOverCodePoints) {
    text("aЖb", 0);
    move_caret(doc, caret, Move::Right, false);
    move_caret(doc, caret, Move::Right, true);
    EXPECT_EQ(selected_text(doc, caret), "Ж");
    insert_text(doc, caret, "xy");
    EXPECT_EQ(doc.text(), "axyb");
    EXPECT_EQ(caret.pos, 3u);
    backspace(doc, caret);
    backspace(doc, caret);
    backspace(doc, caret);
    backspace(doc, caret);
    EXPECT_EQ(doc.text(), "b");
    EXPECT_EQ(caret.pos, 0u);
    delete_forward(doc, caret);
    delete_forward(doc, caret);
    EXPECT_EQ(doc.text(), "");
    text("Жx", 2);
    backspace(doc, caret);
    EXPECT_EQ(doc.text(), "x") << "one code point, not one byte";
}

// "count" covers bytes 7 to 11 and the bracket is byte 12, which is selected alone because it is
// no word character. Byte 23 is the line feed after "t".
TEST_F(Edit, DoubleClickSelectsAWordAndSelectAllTheText) {
    text("select count(id) from t\nnext", 0);
    select_word(doc, caret, 9);
    EXPECT_EQ(selected_text(doc, caret), "count");
    select_word(doc, caret, 12);
    EXPECT_EQ(selected_text(doc, caret), "(");
    select_word(doc, caret, 23);  // at the line's end: the word before
    EXPECT_EQ(selected_text(doc, caret), "t");
    select_all(doc, caret);
    EXPECT_EQ(selected_text(doc, caret), doc.text());
}

// `record` is called before each change, as it has to keep the state to go back to. Its last
// argument lets a step merge with the one before.
TEST_F(Edit, UndoMergesTypingAndRedoReplays) {
    EditHistory history;
    text("", 0);
    for (char c : std::string("abc")) {
        history.record(doc, caret, true);
        insert_text(doc, caret, std::string(1, c));
    }
    // With `false` the line break becomes a step of its own, so the first undo takes back just
    // that.
    history.record(doc, caret, false);
    insert_text(doc, caret, "\n");
    EXPECT_TRUE(history.undo(doc, caret));
    EXPECT_EQ(doc.text(), "abc");
    EXPECT_TRUE(history.undo(doc, caret));
    EXPECT_EQ(doc.text(), "") << "the three typed letters are one step";
    EXPECT_FALSE(history.undo(doc, caret));
    // Redo brings back the whole merged step, and the caret with it, behind the "c".
    EXPECT_TRUE(history.redo(doc, caret));
    EXPECT_EQ(doc.text(), "abc");
    EXPECT_EQ(caret.pos, 3u);
}

// "public" starts at byte 7, so the dot counts as part of the word and a qualified name is
// completed as one. After a blank the prefix is empty and the start equals the caret.
TEST_F(Edit, CompletionPrefixIncludesQualifiedNames) {
    text("select public.us", 16);
    EXPECT_EQ(word_start_before(doc, caret.pos), 7u);
    text("a + ", 4);
    EXPECT_EQ(word_start_before(doc, caret.pos), 4u);
}

TEST(Completer, StartsWithSqlWordsAndGrowsInOrder) {
    Completer c = Completer::sql();
    EXPECT_TRUE(c.contains("SELECT"));
    // Sizes are compared with this start, so the test does not depend on how many SQL words there
    // are. Five additions count as three: the repeated "users" and the empty word are ignored.
    const std::size_t start = c.size();
    c.add("public.users");
    c.add("public");
    c.add("users");
    c.add("users");
    c.add("");
    EXPECT_EQ(c.size(), start + 3);
    // Case does not matter for the match, and the words come in the order they were added; sorted
    // by name, "public" would be first.
    EXPECT_EQ(c.suggest("PUB", 5), (std::vector<std::string_view>{"public.users", "public"}));
    EXPECT_EQ(c.suggest("public", 5), (std::vector<std::string_view>{"public.users"})) << "not the prefix itself";
    EXPECT_EQ(c.suggest("sel", 5), (std::vector<std::string_view>{"SELECT"}));
    EXPECT_TRUE(c.suggest("", 5).empty());

    // A default-built completer takes its words from the statement alone. Names are collected,
    // while keywords, string contents and comments are left out.
    Completer words;
    words.add_identifiers("select lower(name), id from users where x = 'lit' -- note");
    // An empty prefix suggests nothing even though words are present, so no list shows before
    // something is typed.
    EXPECT_EQ(words.suggest("", 9).size(), 0u);
    for (const char* w : {"lower", "name", "id", "users", "x"}) EXPECT_TRUE(words.contains(w)) << w;
    for (const char* w : {"select", "lit", "note", "'lit'"}) EXPECT_FALSE(words.contains(w)) << w;
}

}  // namespace
}  // namespace velk::text
