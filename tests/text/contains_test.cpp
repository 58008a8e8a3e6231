#include "text/contains.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <unicode/ustring.h>

#include <string>

namespace velk::text {
namespace {

TEST(ToLower, FullUnicodeLowerCase) {
    EXPECT_EQ(to_lower("TABLE Users"), "table users");
    EXPECT_EQ(to_lower("ТАБЛИЦА Пользователи"), "таблица пользователи");
    EXPECT_EQ(to_lower("ΣΊΣΥΦΟΣ"), "σίσυφος");  // final sigma in context
    EXPECT_EQ(to_lower("İ"), "i\xCC\x87");     // a full mapping: one code point becomes two
    EXPECT_EQ(to_lower(""), "");
}

// Two-byte letters lower through a table of single-letter mappings: in any
// surroundings each must give what ICU gives for the whole text.
TEST(ToLower, EveryTwoByteLetterAgreesWithIcuInContext) {
    const auto icu = [](const std::u16string& in) {
        std::u16string out(in.size() * 3 + 8, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strToLower(out.data(), int32_t(out.size()), in.data(), int32_t(in.size()), "", &status);
        out.resize(U_SUCCESS(status) ? std::size_t(n) : 0);
        std::string utf8(out.size() * 3, '\0');
        int32_t len = 0;
        status = U_ZERO_ERROR;
        u_strToUTF8(utf8.data(), int32_t(utf8.size()), &len, out.data(), int32_t(out.size()), &status);
        utf8.resize(std::size_t(len));
        return utf8;
    };
    for (char16_t cp = 0x80; cp < 0x800; ++cp) {
        const std::string letter = {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
        const std::string text = "Ab" + letter + "Д" + letter + " " + letter;
        const std::u16string wide = std::u16string(u"Ab") + cp + u"Д" + cp + u" " + cp;
        ASSERT_EQ(to_lower(text), icu(wide)) << "U+" << std::hex << int(cp);
    }
    // A cut sequence still becomes the replacement character.
    EXPECT_EQ(to_lower("Д\xD0"), "д\xEF\xBF\xBD");
}

TEST(ToLower, IllFormedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(to_lower("A\xFF" "B"), "a\xEF\xBF\xBD" "b");
}

TEST(ContainsIgnoreCase, Cases) {
    struct Case {
        const char* hay;
        const char* needle;
        bool expected;
    };
    const Case cases[] = {
        {"table", "TAB", true},      {"TABLE", "tab", true},     {"index", "tab", false},
        {"anything", "", true},      {"", "", true},             {"", "x", false},
        {"Пользователи", "ПОЛЬЗ", true}, {"пользователи", "Юзер", false},
        {"public.Users", "users", true}, {"ab", "abc", false},
        {"Straße", "STRASSE", false},  // lower case, not case folding: ß stays ß
        {"STRAẞE", "straße", true},    // capital sharp s lowers to ß
    };
    for (const Case& c : cases)
        EXPECT_EQ(contains_ignore_case(c.hay, c.needle), c.expected) << c.hay << " / " << c.needle;
}

TEST(Utf8, ValidityAndLossyRepair) {
    EXPECT_TRUE(is_valid_utf8("plain ascii and Ж and \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"})
        EXPECT_FALSE(is_valid_utf8(bad)) << "bytes of length " << std::string_view(bad).size();
    // One replacement per maximal ill-formed subpart: a truncated three-byte
    // sequence is one U+FFFD, a lone continuation byte another.
    EXPECT_EQ(to_utf8_lossy("a\xE2\x82" "b\x80" "c"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c");
    EXPECT_EQ(to_utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, CodePointSteps) {
    const std::string_view s = "aЖ\xF0\x9F\x98\x80" "b";
    EXPECT_EQ(next_code_point(s, 0), 1u);
    EXPECT_EQ(next_code_point(s, 1), 3u);
    EXPECT_EQ(next_code_point(s, 3), 7u);
    EXPECT_EQ(prev_code_point(s, 7), 3u);
    EXPECT_EQ(prev_code_point(s, 3), 1u);
    EXPECT_EQ(prev_code_point(s, 0), 0u);
    EXPECT_EQ(next_code_point(s, s.size()), s.size());
    EXPECT_EQ(code_point_at(s, 1), U'Ж');
    EXPECT_EQ(code_point_at(s, 3), U'\U0001F600');
    std::string out;
    append_utf8(out, U'Ж');
    append_utf8(out, 0xD800);
    EXPECT_EQ(out, "Ж\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velk::text
