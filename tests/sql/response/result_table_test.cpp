#include "sql/response/result_table.h"

#include <gtest/gtest.h>

namespace velk::sql::response {
namespace {

ResultTable table_of(std::string_view text) {
    ResultTable t;
    t.append_text(text);
    return t;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(ResultTable, ParsesHeadersRowsAndTheirEdgeCases) {
    ResultTable t = table_of("id|name\r\n1|a\n2|b\n");
    EXPECT_EQ(t.headers, (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(t.rows, (Rows{{"1", "a"}, {"2", "b"}}));
    // Short, long, blank (also Unicode blanks) and spaced lines; CR only before LF goes.
    t.append_text("5\n6|f|x\n   \t\u00a0\u3000\na | b\nlast\r");
    EXPECT_EQ(t.rows, (Rows{{"1", "a"}, {"2", "b"}, {"5", ""}, {"6", "f"}, {"a", "b"}, {"last", ""}}));
    // Empty cells are kept: a|b| gives three header cells.
    EXPECT_EQ(table_of("a|b|").headers, (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(table_of("\u2003x\u2003| y ").headers, (std::vector<std::string>{"x", "y"}));
}

TEST(ResultTable, CountsLines) {
    EXPECT_EQ(count_lines(""), 0u);
    EXPECT_EQ(count_lines("a"), 1u);
    EXPECT_EQ(count_lines("a\n"), 1u);
    EXPECT_EQ(count_lines("a\n\nb"), 3u);
    EXPECT_EQ(count_lines("\n"), 1u);
}

TEST(ResultTable, RendersMarkdownPaddedByCharacters) {
    ResultTable t = table_of("id|name\n1|alice\n22|bob\n");
    EXPECT_EQ(t.to_markdown(0, 2),
              " | id | name  | \n"
              " | -- | ----- | \n"
              " | 1  | alice | \n"
              " | 22 | bob   | ");
    // Only the rendered rows decide the widths; last is lowered to the last row.
    EXPECT_EQ(t.to_markdown(1, 99), " | id | name | \n | -- | ---- | \n | 22 | bob  | ");
    // Widths count characters, not bytes.
    EXPECT_EQ(table_of("ж|x\nжжж|y").to_markdown(0, 0), " | ж   | x | \n | --- | - | \n | жжж | y | ");
    // Headers without a rendered row stay as they are.
    EXPECT_EQ(t.to_markdown(2, 1), " | id | name | \n | ");
    EXPECT_EQ(t.to_markdown(5, 9), " | id | name | \n | ");
    EXPECT_EQ(ResultTable{}.to_markdown(0, 0), " | \n | ");
}

// A column pads to its widest cell only up to the bound: a longer cell stays
// whole, the others and the separator stop at the bound.
TEST(ResultTable, PaddingOfAColumnStopsAtTheBound) {
    const std::string long_cell(kMaxPadWidth + 30, 'w');
    ResultTable t = table_of("id|v\n1|" + long_cell + "\n2|x\n");
    const std::string pad(kMaxPadWidth - 1, ' ');
    EXPECT_EQ(t.to_markdown(0, 1), " | id | v" + pad + " | \n"
                                   " | -- | " + std::string(kMaxPadWidth, '-') + " | \n"
                                   " | 1  | " + long_cell + " | \n"
                                   " | 2  | x" + pad + " | ");
    // A column exactly at the bound is padded as any other.
    const std::string at_bound(kMaxPadWidth, 'b');
    EXPECT_EQ(table_of("v\n" + at_bound + "\nx").to_markdown(0, 1),
              " | v" + pad + " | \n | " + std::string(kMaxPadWidth, '-') + " | \n | " + at_bound + " | \n | x" + pad + " | ");
}

}  // namespace
}  // namespace velk::sql::response
