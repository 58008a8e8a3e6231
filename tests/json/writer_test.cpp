/*
 * Checks the text the JSON writer produces, byte for byte. One test covers string quoting alone;
 * the others chain calls on a Writer and compare its whole text, which shows that commas and
 * nesting come from the writer and not from the caller.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace velk::json {
namespace {

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
        {std::string_view("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string_view("nul\0x", 5), R"("nul\u0000x")"},
        {"/ stays, кириллица stays, \xE2\x9A\xA0 stays", "\"/ stays, кириллица stays, \xE2\x9A\xA0 stays\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted(c.in), c.out) << c.in;
}

TEST(JsonWriter, KeepsMemberOrderAndNestsWithoutWhitespace) {
    Writer w;
    // "z" comes first and "b" before "a", so any sorting of members would show.
    w.begin_object()
        .member("z", "last-first")
        .member("port", std::uint16_t{5432})
        .member("neg", std::int64_t{-3})
        .key("params")
        .begin_object()
        .member("b", 1u)
        .member("a", 2u)
        .end_object()
        .key("list")
        .begin_array()
        .number(1)
        .string("x")
        .boolean(false)
        .null()
        .begin_object()
        .end_object()
        .end_array()
        .member("max", std::numeric_limits<std::uint64_t>::max())
        .end_object();
    EXPECT_EQ(w.text(),
              R"({"z":"last-first","port":5432,"neg":-3,"params":{"b":1,"a":2},"list":[1,"x",false,null,{}],)"
              R"("max":18446744073709551615})");
}

// Commas follow each level's first element however deep the nesting, across
// the depth where the open levels stop fitting in one word, and a level
// closed and opened again starts without one.
TEST(JsonWriter, CommasStayRightAtEveryDepth) {
    for (const int depth : {1, 2, 63, 64, 65, 66, 130}) {
        Writer w;
        std::string want;
        for (int level = 0; level < depth; ++level) {
            // The outermost level gets no number, since it would stand beside the root array. For
            // depth 2 the finished text is [1,[[],[],1],0].
            if (level) {
                w.number(level);
                want += std::to_string(level) + ",";
            }
            w.begin_array();
            want += "[";
        }
        w.begin_array().end_array().begin_array().end_array();
        want += "[],[]";
        for (int level = depth - 1; level >= 0; --level) {
            // Each number follows a closed child, so its comma appears only if the writer still
            // knows that the outer level already has elements.
            w.number(level).end_array();
            want += "," + std::to_string(level) + "]";
        }
        EXPECT_EQ(w.text(), want) << depth;
    }
}

}  // namespace
}  // namespace velk::json
