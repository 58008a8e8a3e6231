#include "text/unescape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velk::text {
namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Unescape : public ::testing::TestWithParam<Case> {};

TEST_P(Unescape, BorrowedAndOwnedAgree) {
    const Case& c = GetParam();
    EXPECT_EQ(unescape_output(c.in), c.out);
    EXPECT_EQ(unescape_output_owned(std::string(c.in)), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unescape,
    ::testing::Values(
        Case{"quoted", R"("abc")", "abc"},
        Case{"uneven_quotes", R"("""inner"")", "inner"},
        Case{"only_quotes", R"("""")", ""},
        Case{"empty", "", ""},
        Case{"inner_quotes_kept", R"("a"b")", R"(a"b)"},
        Case{"line_feed", R"(a\nb)", "a\nb"},
        Case{"tab", R"(a\tb)", "a\tb"},
        Case{"escaped_quote", R"(say \"hi\" now)", R"(say "hi" now)"},
        // The doubled backslash is not undone first: the second backslash
        // still pairs with the n.
        Case{"doubled_backslash_n", R"(a\\nb)", "a\\\nb"},
        Case{"other_escapes_stay", R"(\r\u0041\\)", R"(\r\u0041\\)"},
        // Trimming comes first and takes the quote of a final \" with it.
        Case{"escaped_quote_at_end", R"("x\"")", "x\\"},
        Case{"trailing_backslash", "a\\", "a\\"},
        // Steps run in order: \" first, so \\" leaves \ + " and a later n is
        // not glued to the backslash that was consumed.
        Case{"quote_step_before_n", R"(\"n)", R"("n)"},
        Case{"utf8_untouched", "\"\xD0\x96\\n\"", "\xD0\x96\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velk::text
