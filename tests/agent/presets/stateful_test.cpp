/*
 * Checks the JSON forms of `Stateful` in both directions, and its display text. Reading goes from
 * text through the parser to `deserialize_stateful`; writing goes through `write_stateful` into an
 * open object. Reading accepts more forms than writing produces.
 */
#include "agent/presets/stateful.h"

#include "json/reader.h"
#include "json/writer.h"

#include <gtest/gtest.h>

#include <limits>

namespace velk::agent::presets {
namespace {

// Every text passed in must be valid JSON, so that a refusal comes from the deserializer and not
// from the parser.
json::Result<Stateful> read(std::string_view text) {
    auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc.has_value()) << text;
    return deserialize_stateful(doc->root());
}

TEST(Stateful, ReadsEveryAcceptedForm) {
    // A variant without a number may be a bare name or a key with null. The numbered ones take the
    // full unsigned 64-bit range, from 0 to 18446744073709551615.
    const std::pair<std::string_view, Stateful> cases[] = {
        {R"("None")", Stateful::none()},
        {R"("New")", Stateful::fresh()},
        {R"({"None":null})", Stateful::none()},
        {R"({"New":null})", Stateful::fresh()},
        {R"({"Existing":7})", Stateful::existing(7)},
        {R"({"Close":0})", Stateful::close(0)},
        {R"({"Existing":18446744073709551615})", Stateful::existing(std::numeric_limits<std::uint64_t>::max())},
    };
    for (const auto& [text, want] : cases) {
        auto got = read(text);
        ASSERT_TRUE(got.has_value()) << text << ": " << got.error().text;
        EXPECT_EQ(*got, want) << text;
    }
}

TEST(Stateful, RefusesWithTheProblemNamed) {
    // The second string is only a part of the expected message, so rows can leave out the wording
    // around it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("Open")", "unknown variant `Open`, expected one of `None`, `New`, `Existing`, `Close`"},
        {R"({"Open":1})", "unknown variant `Open`"},
        {R"("Existing")", "expected newtype variant"},
        {R"({"Existing":null})", "expected u64"},
        {R"({"Existing":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"Close":1.5})", "expected u64"},
        {R"({"New":1})", "expected unit variant"},
        {R"({"Existing":1,"Close":2})", "single key"},
        {R"({})", "single key"},
        {R"(7)", "invalid type: integer `7`"},
    };
    for (const auto& [text, part] : cases) {
        auto got = read(text);
        ASSERT_FALSE(got.has_value()) << text;
        EXPECT_NE(got.error().text.find(part), std::string::npos) << text << ": " << got.error().text;
    }
}

TEST(Stateful, WritesAndShowsEachValue) {
    const std::tuple<Stateful, std::string_view, std::string_view> cases[] = {
        {Stateful::none(), R"({"stateful":"None"})", "None"},
        {Stateful::fresh(), R"({"stateful":"New"})", "New"},
        {Stateful::existing(42), R"({"stateful":{"Existing":42}})", "Existing(42)"},
        {Stateful::close(42), R"({"stateful":{"Close":42}})", "Close(42)"},
    };
    for (const auto& [value, body, shown] : cases) {
        json::Writer w;
        // `write_stateful` writes its own "stateful" key, so the caller has to open the object
        // first and close it afterwards.
        w.begin_object();
        write_stateful(w, value);
        w.end_object();
        EXPECT_EQ(w.text(), body);
        EXPECT_EQ(to_string(value), shown);
    }
}

}  // namespace
}  // namespace velk::agent::presets
