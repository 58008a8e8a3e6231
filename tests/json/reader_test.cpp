/*
 * Exercises the JSON reader from whole-document parsing up to typed reads, records, lists and
 * optionals. Typed reads are judged by their exact error text, with an empty string standing for
 * success, so most tests are tables of input and expected message. Other tests keep several
 * documents alive at once or destroy the source text before reading, to pin down who owns the
 * values.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velk::json {
namespace {

// For text that is expected to parse, as the result is unwrapped here. Tests of broken input call
// Document::parse themselves.
Document parse(std::string_view text) {
    auto doc = Document::parse(text);
    EXPECT_TRUE(doc) << text;
    return std::move(*doc);
}

// The error text of a typed read, or "" on success.
template <class Read>
std::string error_of(std::string_view text, Read read) {
    // The document is a named local so that it outlives the value handed to read. The error text
    // is returned as a string of its own and does not depend on it.
    Document doc = parse(text);
    auto r = read(doc.root());
    return r ? std::string() : r.error().text;
}

TEST(JsonReader, IntegersMustBeWholeAndInRange) {
    struct Case {
        std::string_view json;
        std::string u16;
        std::string u64;
        std::string i64;
    };
    // An empty column means the read succeeds. 70000 exceeds 65535, so only u16 refuses it, as an
    // invalid value; 80.5 and even 0.0 are refused by all three as an invalid type, because a
    // floating point number is never taken as an integer.
    const Case cases[] = {
        {"0", "", "", ""},
        {"65535", "", "", ""},
        {"70000", "invalid value: integer `70000`, expected u16", "", ""},
        {"-1", "invalid value: integer `-1`, expected u16", "invalid value: integer `-1`, expected u64", ""},
        {"80.5", "invalid type: floating point `80.5`, expected u16",
         "invalid type: floating point `80.5`, expected u64", "invalid type: floating point `80.5`, expected i64"},
        {"0.0", "invalid type: floating point `0`, expected u16", "invalid type: floating point `0`, expected u64",
         "invalid type: floating point `0`, expected i64"},
        {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u16", "",
         "invalid value: integer `18446744073709551615`, expected i64"},
        {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u16",
         "invalid value: integer `-9223372036854775808`, expected u64", ""},
        {"\"5\"", "invalid type: string \"5\", expected u16", "invalid type: string \"5\", expected u64",
         "invalid type: string \"5\", expected i64"},
        {"true", "invalid type: boolean `true`, expected u16", "invalid type: boolean `true`, expected u64",
         "invalid type: boolean `true`, expected i64"},
        {"null", "invalid type: null, expected u16", "invalid type: null, expected u64",
         "invalid type: null, expected i64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.json, read_u16), c.u16) << c.json;
        EXPECT_EQ(error_of(c.json, read_u64), c.u64) << c.json;
        EXPECT_EQ(error_of(c.json, read_i64), c.i64) << c.json;
    }
    // The table checks only errors, so the value itself is checked here. A detour through double
    // would round 2^64 - 1 up to 2^64 and lose it.
    Document max = parse("18446744073709551615");
    EXPECT_EQ(*read_u64(max.root()), UINT64_MAX);
}

TEST(JsonReader, StringsAndContainersNameWhatTheyFound) {
    // Containers are named by kind alone, while a scalar is quoted with its value.
    EXPECT_EQ(error_of(R"({"a":1})", read_string), "invalid type: map, expected a string");
    EXPECT_EQ(error_of("[1]", read_string), "invalid type: sequence, expected a string");
    EXPECT_EQ(error_of("12", read_string), "invalid type: integer `12`, expected a string");
    Document doc = parse(R"("a\"b\u00e9")");
    EXPECT_EQ(*read_string(doc.root()), "a\"b\xC3\xA9");
}

TEST(JsonReader, ParseRefusesBrokenDocumentsAndInvalidUtf8) {
    // In turn: an object cut off after its colon, a bare word, a quoted string with bytes that
    // UTF-8 never contains, and no text at all.
    for (std::string_view bad : {std::string_view("{\"a\":"), std::string_view("not json"),
                                 std::string_view("\"\xff\xfe\""), std::string_view("")}) {
        auto doc = Document::parse(bad);
        ASSERT_FALSE(doc) << bad;
        EXPECT_FALSE(doc.error().text.empty());
    }
}

// Parsers are reused between documents: one still alive must keep its
// values while others are parsed, released and parsed again, failures included.
TEST(JsonReader, DocumentsAliveTogetherKeepTheirOwnValues) {
    Document first = parse(R"(["first"])");
    {
        Document second = parse(R"(["second", 2])");
        // Fails while two documents are alive; neither may lose its values to it.
        EXPECT_FALSE(Document::parse("{\"a\":"));
        EXPECT_EQ(*read_string(second.root().at(0)), "second");
    }
    // Parsed after second has been released but while first is still held, so a parser given back
    // by one must not be confused with one still in use.
    Document third = parse(R"(["third"])");
    EXPECT_FALSE(Document::parse("not json"));
    Document fourth = parse(R"({"k":"fourth"})");
    EXPECT_EQ(*read_string(first.root().at(0)), "first");
    EXPECT_EQ(*read_string(third.root().at(0)), "third");
    EXPECT_EQ(*read_string(fourth.root()["k"]), "fourth");
}

// A std::string with room past its end is parsed where it lies: only its own
// bytes count, whatever its spare capacity still holds, and the values do not
// point into it.
TEST(JsonReader, TextReadInPlaceEndsAtItsSizeAndNeedsNoLongerLife) {
    auto text = std::make_unique<std::string>(R"(["kept", 12], ["more"])");
    // Reserves well beyond the required padding. Shrinking the string afterwards keeps this
    // capacity, and with it the leftover bytes.
    text->reserve(text->size() + 2 * kParsePadding);
    // Cuts the text to its first 12 bytes, ["kept", 12]. The tail with "more" stays in the spare
    // capacity, where a reader that ran past size() would find it.
    text->resize(std::string_view(*text).find(']') + 1);
    // Without this the text might be copied first, and the test would pass without touching the
    // in-place path.
    ASSERT_TRUE(Text(*text).in_place);
    auto doc = Document::parse(*text);
    ASSERT_TRUE(doc) << doc.error().text;
    // Destroys the source before any value is read, so the reads below succeed only if the
    // document keeps what it needs itself.
    text.reset();
    EXPECT_EQ(*read_string(doc->root().at(0)), "kept");
    EXPECT_EQ(*read_u16(doc->root().at(1)), 12);
    EXPECT_FALSE(Document::parse(std::string(R"(["cut", 1)"))) << "a text without room is copied and checked the same";
}

// A record with a required text, a port with a second name and an optional flag.
struct Sample {
    std::string dns_name;
    std::uint16_t port = 0;
    std::optional<bool> flag;
};

std::optional<Error> read_sample(const Value& v, Sample& out) {
    // The flag says whether the array form is accepted, and the field order then gives the
    // positions. Both names given to also() fill one field, so using the two together is a
    // duplicate, reported under the first name.
    return read_record(v, {"struct Sample with 3 elements", true}, field("dns_name", out.dns_name),
                       also(field("port", out.port), "agent_port"), optional_field("flag", out.flag));
}

TEST(JsonReader, RecordsFromObjectsAndPositionalArrays) {
    struct Case {
        std::string_view json;
        std::string error;  // "" = accepted
    };
    // Unknown keys such as "other" are skipped. As only flag is optional, arrays of two or three
    // elements pass, while one is too short and four too long.
    const Case cases[] = {
        {R"({"dns_name":"db1","port":8080})", ""},
        {R"({"port":8080,"other":[1,{}],"dns_name":"db1","flag":true})", ""},
        {R"({"dns_name":"db1","agent_port":8080})", ""},
        {R"({"dns_name":"db1","port":8080,"agent_port":8081})", "duplicate field `port`"},
        {R"({"dns_name":"db1","dns_name":"db2","port":1})", "duplicate field `dns_name`"},
        {R"({"dns_name":"db1"})", "missing field `port`"},
        {R"({"dns_name":"db1","port":70000})", "invalid value: integer `70000`, expected u16"},
        {R"(["db1",8080])", ""},
        {R"(["db1",8080,true])", ""},
        {R"(["db1"])", "invalid length 1, expected struct Sample with 3 elements"},
        {R"(["db1",8080,true,"x"])", "invalid length 4, expected fewer elements in array"},
        {R"("db1")", "invalid type: string \"db1\", expected struct Sample with 3 elements"},
        {R"(null)", "invalid type: null, expected struct Sample with 3 elements"},
    };
    for (const auto& c : cases) {
        Document doc = parse(c.json);
        Sample s;
        auto e = read_sample(doc.root(), s);
        EXPECT_EQ(e ? e->text : "", c.error) << c.json;
        // Values are checked only after success; what a failed read leaves in the record is not
        // specified here.
        if (!e) {
            EXPECT_EQ(s.dns_name, "db1");
            EXPECT_EQ(s.port, 8080);
        }
    }
}

TEST(JsonReader, ObjectOnlyRecordsRefuseTheArrayForm) {
    Document doc = parse(R"(["db1",8080])");
    Sample s;
    auto e = read_record(doc.root(), {"struct Sample", false}, field("dns_name", s.dns_name), field("port", s.port));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "invalid type: sequence, expected struct Sample");
}

TEST(JsonReader, ListsAndOptionals) {
    Document doc = parse(R"({"ips":["a","b"],"none":null,"bad":[1]})");
    std::vector<std::string> ips;
    // Starts with a value so that reading null must be seen to clear it.
    std::optional<std::string> none = "x";
    // read_into returns an optional error, so false means the read succeeded.
    EXPECT_FALSE(read_into(*member(doc.root(), "ips"), ips));
    EXPECT_EQ(ips, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(read_into(*member(doc.root(), "none"), none));
    EXPECT_FALSE(none);
    std::vector<std::string> bad;
    auto e = read_into(*member(doc.root(), "bad"), bad);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "invalid type: integer `1`, expected a string");
    // An absent key gives no member at all, unlike "none" above, which is found and holds null.
    EXPECT_FALSE(member(doc.root(), "absent"));
}

}  // namespace
}  // namespace velk::json
