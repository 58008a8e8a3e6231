/*
 * Pins down which JSON items the readers of the schema object kinds accept and what values come
 * out of them. Small builders splice JSON fragments around a common part, read() parses the text
 * and hands its root to a type's deserialize, and reads() picks the type by a kind name so that
 * one table can cover them all. Strict members make the whole item fail, lenient ones fall back to
 * an empty value. The last tests look at nested lists, where a table drops a bad item and keeps
 * the rest.
 */
#include "tree/instance/database/schemas/data_type.h"
#include "tree/instance/database/schemas/index.h"
#include "tree/instance/database/schemas/table.h"
#include "tree/instance/database/schemas/view.h"

#include "json/reader.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velk::tree::instance::database::schemas {
namespace {

// Returns nullopt when the type refuses the item. Text that is not JSON also gives nullopt but
// records a failure first; otherwise a typing slip in a case that expects a refusal would pass
// unnoticed.
template <class T>
std::optional<T> read(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) {
        ADD_FAILURE() << "fixture is not JSON: " << text;
        return std::nullopt;
    }
    auto value = T::deserialize(doc->root());
    if (!value) return std::nullopt;
    return std::move(*value);
}

// Whether `text` reads as an item of the kind named.
bool reads(std::string_view kind, std::string_view text) {
    // Only the yes or no of the reader is kept here, so tests that look at values call read()
    // themselves.
    if (kind == "column") return read<TableColumn>(text).has_value();
    if (kind == "constraint") return read<Constraint>(text).has_value();
    if (kind == "index_oid") return read<IndexOid>(text).has_value();
    if (kind == "foreign_key") return read<ForeignKey>(text).has_value();
    if (kind == "trigger") return read<TriggerParsed>(text).has_value();
    if (kind == "table") return read<TableParsed>(text).has_value();
    if (kind == "view") return read<View>(text).has_value();
    if (kind == "matview") return read<MaterializedView>(text).has_value();
    if (kind == "index") return read<Index>(text).has_value();
    if (kind == "routine") return read<Routine>(text).has_value();
    if (kind == "type") return read<DataType>(text).has_value();
    if (kind == "sequence") return read<Sequence>(text).has_value();
    // A misspelt kind has to fail loudly, since the false returned below would satisfy a case that
    // expects a refusal.
    ADD_FAILURE() << "no kind " << kind;
    return false;
}

// Members without braces, to be placed inside an object by item() or by hand.
constexpr const char* kCommon = R"("oid":5,"name":"n","description":"d")";

// Wraps the common members and the given ones in braces: "ty":"x" becomes
// {"oid":5,"name":"n","description":"d","ty":"x"}. The comma is added only when there is something
// to follow it, as JSON allows no trailing comma. The caller's text comes last, so a value
// appended to it ends up just before the closing brace.
std::string item(std::string_view own) {
    std::string out = "{";
    out += kCommon;
    if (!own.empty()) {
        out += ',';
        out += own;
    }
    out += '}';
    return out;
}

// One row of the big table: the kind as reads() knows it, the complete JSON text, and whether the
// item should be accepted.
struct Case {
    const char* kind;
    std::string json;
    bool kept;
};

// The fragments from here on are the valid own members of each kind, used both as accepted cases
// and as building blocks for larger items.
constexpr const char* kColumn = R"("ty":"integer","not_null":true,"default_value":null)";
constexpr const char* kTrigger =
    R"("trigger_level":"ROW","events":"INSERT OR UPDATE","timing":"BEFORE","function_oid":7,"trigger_definition":"CREATE TRIGGER t")";
constexpr const char* kIndex = R"("ty":"btree","columns":["id"],"index_size":8192)";
constexpr const char* kRoutine = R"("ty":"FUNCTION","return_ty":"trigger","definition":"BEGIN END")";
constexpr const char* kType = R"("ddl":"CREATE TYPE x","schema":"public","ty":"c","category":"C")";
// All five lists are required keys of a table, so cases about its sizes add these empty ones to
// keep the sizes the only thing under test.
constexpr const char* kTableLists =
    R"("columns":[],"constraints":[],"foreign_keys":[],"table_indexes":[],"triggers":[])";

// Supplies the text and boolean members, so a case has to give only the numbers. The prefix ends
// in a comma, so the argument must not be empty.
std::string sequence(std::string_view numbers) {
    std::string own = R"("schema_name":"public","owner":"app","data_type":"bigint","cycle":false,)";
    own += numbers;
    return item(own);
}
constexpr const char* kNumbers =
    R"("start_value":1,"min_value":1,"max_value":100,"increment_by":1,"cache_size":1,"last_value":5)";

// Puts the sizes in front of the empty lists. The comma is written in any case, so here too the
// argument must not be empty.
std::string table(std::string_view sizes) { return item(std::string(sizes) + "," + kTableLists); }

TEST(ObjectReaders, FollowTheReadingRulesOfEachKind) {
    // Most refused items differ from an accepted one in a single member, so a wrong result points
    // at one rule. Absent and null are separate cases: an oid may be missing, a name may be null
    // but not missing, and a column's default_value may be null but not missing. A key beside its
    // own alias is refused even when both values agree. A table accepts lists of the wrong type as
    // long as each key is there, whereas a view is refused for one column without not_null.
    const std::vector<Case> cases = {
        // Common part.
        {"matview", R"({"name":"n","description":"d"})", true},
        {"matview", R"({"oid":-1,"name":"n","description":"d"})", false},
        {"matview", R"({"oid":"5","name":"n","description":"d"})", false},
        {"matview", R"({"oid":5,"name":null,"description":"d"})", true},
        {"matview", R"({"oid":5,"name":"n"})", false},
        {"matview", R"({"oid":5,"description":"d"})", false},
        {"matview", R"({"oid":5,"name":"a","name":"b","description":"d","extra":[1]})", true},
        {"matview", R"("public.mv")", false},
        {"matview", R"([5,"n","d"])", false},
        // Columns: lenient type under either name, strict not_null, lenient default.
        {"column", item(kColumn), true},
        {"column", item(R"("type":"integer","not_null":true,"default_value":null)"), true},
        {"column", item(R"("ty":"integer","type":"integer","not_null":true,"default_value":null)"), false},
        {"column", item(R"("ty":5,"not_null":true,"default_value":null)"), true},
        {"column", item(R"("ty":"integer","not_null":"true","default_value":null)"), false},
        {"column", item(R"("ty":"integer","not_null":true,"default_value":0)"), true},
        {"column", item(R"("ty":"integer","not_null":true)"), false},
        {"column", item(R"("not_null":true,"default_value":null)"), false},
        // Constraints: strict list of texts.
        {"constraint", item(R"("ty":"PRIMARY KEY","columns":["id"])"), true},
        {"constraint", item(R"("type":"CHECK","columns":[])"), true},
        {"constraint", item(R"("ty":"CHECK","columns":["a",1])"), false},
        {"constraint", item(R"("ty":"CHECK","columns":null)"), false},
        // Index references: object or one-number array.
        {"index_oid", R"({"oid":7,"more":1})", true},
        {"index_oid", R"([9])", true},
        {"index_oid", R"({})", false},
        {"index_oid", R"([9,10])", false},
        // Foreign keys: reference as object or a list of exactly three.
        {"foreign_key", item(R"("columns":["a"],"references":{"schema":"s","table":"t","columns":["b"],"x":1})"), true},
        {"foreign_key", item(R"("columns":["a"],"references":["s","t",["b"]])"), true},
        {"foreign_key", item(R"("columns":["a"],"references":["s","t"])"), false},
        {"foreign_key", item(R"("columns":["a"],"references":["s","t",["b"],"x"])"), false},
        {"foreign_key", item(R"("columns":["a"],"references":{"schema":"s","columns":["b"]})"), false},
        {"foreign_key", item(R"("columns":["a",2],"references":["s","t",[]])"), false},
        // Triggers: five strict members.
        {"trigger", item(kTrigger), true},
        {"trigger", item(R"("trigger_level":"ROW","events":["INSERT"],"timing":"BEFORE","function_oid":7,"trigger_definition":"x")"), false},
        {"trigger", item(R"("trigger_level":"ROW","events":"INSERT","timing":"BEFORE","function_oid":-7,"trigger_definition":"x")"), false},
        {"trigger", item(R"("trigger_level":"ROW","events":"INSERT","timing":"BEFORE","function_oid":0,"trigger_definition":"x")"), true},
        {"trigger", item(R"("trigger_level":"ROW","events":"INSERT","timing":"BEFORE","function_oid":7)"), false},
        // Tables: strict sizes, every key required.
        {"table", table(R"("table_size":4096,"indexes_size":0)"), true},
        {"table", item(R"("table_size":1,"indexes_size":1,"columns":null,"constraints":{},"foreign_keys":5,"table_indexes":"x","triggers":[])"), true},
        {"table", item(R"("table_size":1,"indexes_size":1,"columns":[],"constraints":[],"foreign_keys":[],"table_indexes":[])"), false},
        {"table", table(R"("table_size":-1,"indexes_size":0)"), false},
        {"table", table(R"("table_size":1.5,"indexes_size":0)"), false},
        {"table", table(R"("table_size":"10","indexes_size":0)"), false},
        // Views: strict definition and strict columns.
        {"view", item(R"("definition":"SELECT 1","columns":[])"), true},
        {"view", item(R"("definition":null,"columns":[])"), false},
        {"view", item(R"("definition":"SELECT 1")"), false},
        {"view", item(std::string(R"("definition":"SELECT 1","columns":[{)") + kCommon + "," + kColumn + R"(},{"name":"b","description":"","ty":"text","default_value":null}])"), false},
        // Indexes and routines.
        {"index", item(kIndex), true},
        {"index", item(R"("ty":5,"columns":[],"index_size":0)"), true},
        {"index", item(R"("ty":"btree","type":"btree","columns":[],"index_size":0)"), false},
        {"index", item(R"("ty":"btree","index_size":0)"), false},
        {"index", item(R"("ty":"btree","columns":[],"index_size":18446744073709551615)"), true},
        {"routine", item(kRoutine), true},
        {"routine", item(R"("routine_type":"FUNCTION","return_type":null,"routine_definition":"x")"), true},
        {"routine", item(R"("ty":"FUNCTION","return_ty":"void","definition":"x","routine_definition":"x")"), false},
        {"routine", item(R"("ty":"FUNCTION","return_ty":"void","definition":null)"), false},
        {"routine", item(R"("ty":"FUNCTION","return_ty":"void")"), false},
        // Data types.
        {"type", item(kType), true},
        {"type", item(R"("ddl":"x","schema":"s","type_type":"c","type_category":"C")"), true},
        {"type", item(R"("ddl":"x","schema":"s","ty":null,"category":"C")"), true},
        {"type", item(R"("ddl":"x","schema":"s","ty":"c","type_type":"c","category":"C")"), false},
        {"type", item(R"("ddl":"x","schema":"s","ty":"c","category":null)"), false},
        {"type", item(R"("ddl":null,"schema":"s","ty":"c","category":"C")"), false},
        // Sequences: strict texts and boolean, optional last value.
        {"sequence", sequence(kNumbers), true},
        {"sequence", sequence(R"("start_value":1,"min_value":1,"max_value":100,"increment_by":1,"cache_size":1)"), true},
        {"sequence", sequence(R"("start_value":1,"min_value":1,"max_value":100,"increment_by":1,"cache_size":1,"last_value":null)"), true},
        {"sequence", sequence(R"("start_value":1,"min_value":1,"max_value":100,"increment_by":1,"cache_size":1,"last_value":"5")"), false},
        {"sequence", item(R"("schema_name":"s","sequence_owner":"o","data_type":"bigint","cycle":true,)" + std::string(kNumbers)), true},
        {"sequence", item(R"("schema_name":"s","owner":"o","sequence_owner":"o","data_type":"bigint","cycle":true,)" + std::string(kNumbers)), false},
        {"sequence", item(R"("schema_name":"s","owner":"o","data_type":"bigint","cycle":"false",)" + std::string(kNumbers)), false},
        {"sequence", item(R"("schema_name":"s","owner":"o","data_type":"bigint","cycle":0,)" + std::string(kNumbers)), false},
        {"sequence", item(R"("schema_name":null,"owner":"o","data_type":"bigint","cycle":true,)" + std::string(kNumbers)), false},
    };
    // Made before the loop so that it sees all the reads; a refused item must not write a log
    // line, whichever kind it is.
    test::LogCapture logs;
    for (const Case& c : cases) EXPECT_EQ(reads(c.kind, c.json), c.kept) << c.kind << " " << c.json;
    EXPECT_TRUE(logs.lines().empty()) << "items that do not read are dropped without a word";
}

// Puts the same number into an unsigned field of five kinds, so they cannot drift apart in what
// they accept.
TEST(ObjectReaders, UnsignedFieldsTakeTheWholeRangeAndNothingElse) {
    // The first part is raw JSON text, so the quoted 10 is a string and not a number.
    // 18446744073709551615 is the largest unsigned 64-bit value. 1.0 and 1e3 are whole in value
    // but refused, because they are not written as plain integers.
    const std::vector<std::pair<std::string, bool>> values = {
        {"0", true},     {"18446744073709551615", true}, {"-1", false},  {"1.0", false},
        {"1e3", false},  {"\"10\"", false},              {"null", false}, {"-0.5", false},
    };
    for (const auto& [v, ok] : values) {
        SCOPED_TRACE(v);
        // The tested member is written last in its fragment, so appending the value completes it
        // before item() adds the closing brace.
        EXPECT_EQ(reads("index", item(R"("ty":"b","columns":[],"index_size":)" + v)), ok);
        EXPECT_EQ(reads("table", table(R"("indexes_size":0,"table_size":)" + v)), ok);
        EXPECT_EQ(reads("trigger", item(R"("trigger_level":"","events":"","timing":"","trigger_definition":"","function_oid":)" + v)), ok);
        EXPECT_EQ(reads("index_oid", "{\"oid\":" + v + "}"), ok);
        // Null is refused here as well, although leaving the oid out altogether is accepted.
        EXPECT_EQ(reads("matview", R"({"name":"n","description":"d","oid":)" + v + "}"), ok);
    }
}

TEST(ObjectReaders, SequenceNumbersTakeDescendingSequences) {
    // A real descending sequence.
    auto s = read<Sequence>(sequence(
        R"("increment_by":-1,"min_value":-100000,"start_value":1000,"max_value":1000,"cache_size":1,"last_value":null)"));
    ASSERT_TRUE(s);
    // Compared as text, since a sequence number may be negative or lie above the signed range.
    EXPECT_EQ(s->increment_by.to_string(), "-1");
    EXPECT_EQ(s->min_value.to_string(), "-100000");
    EXPECT_EQ(s->start_value.to_string(), "1000");
    EXPECT_FALSE(s->last_value);

    // The accepted range runs from the smallest signed 64-bit value to the largest unsigned one,
    // wider than either type alone. The second part is the text expected back, and nullopt means
    // the sequence is refused.
    const std::vector<std::pair<std::string, std::optional<std::string>>> values = {
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"},
        {"0", "0"},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"\"10\"", std::nullopt},
        {"null", std::nullopt},
        {"-1.5", std::nullopt},
    };
    for (const auto& [v, shown] : values) {
        SCOPED_TRACE(v);
        // min_value is moved to the end of the list so the value can be appended. last_value is
        // left out, which is allowed, so only min_value decides the result.
        auto read_one = read<Sequence>(
            sequence(R"("start_value":1,"max_value":1,"increment_by":1,"cache_size":1,"min_value":)" + v));
        ASSERT_EQ(read_one.has_value(), shown.has_value());
        if (shown) {
            EXPECT_EQ(read_one->min_value.to_string(), *shown);
        }
        // The same values in the optional member follow the same rules, apart from null. For
        // min_value null refuses the sequence; for last_value it is accepted and leaves the field
        // empty.
        auto last = read<Sequence>(sequence(std::string(R"("start_value":1,"min_value":1,"max_value":1,"increment_by":1,"cache_size":1,"last_value":)") + v));
        if (v == "null")
            ASSERT_TRUE(last && !last->last_value);
        else
            EXPECT_EQ(last.has_value(), shown.has_value());
    }
}

TEST(ObjectReaders, ARepeatedKeyKeepsItsLastValueAnAliasBesideItsKeyFails) {
    // Two repeats in one item: "ty" goes from "a" to "PROCEDURE", and "definition" from the number
    // 5, which would be refused alone, to "x".
    auto routine = read<Routine>(item(R"("ty":"a","ty":"PROCEDURE","return_ty":"void","definition":5,"definition":"x")"));
    ASSERT_TRUE(routine);
    EXPECT_EQ(routine->ty, "PROCEDURE");
    EXPECT_EQ(routine->definition, "x") << "only the last value counts, even after a bad one";
    // Written out by hand because item() already supplies a name. The repeated key is split by
    // another member, so the two need not stand side by side.
    auto named = read<MaterializedView>(R"({"name":"first","description":"d","name":"last"})");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->info.name, "last");
    // Here the two spellings of one field meet, "ty" with "routine_type" and then "return_ty" with
    // "return_type". That is an error, unlike one spelling given twice.
    EXPECT_FALSE(read<Routine>(item(R"("ty":"a","return_ty":"v","routine_type":"b","definition":"x")")));
    EXPECT_FALSE(read<Routine>(item(R"("return_ty":"v","return_type":"w","ty":"a","definition":"x")")));
}

TEST(ObjectReaders, ListsInsideATableDropBadItemsAndKeepTheirNeighbours) {
    // Takes its name "n" from the common part, which is how the first column is recognised below.
    const std::string good_column = std::string("{") + kCommon + "," + kColumn + "}";
    // Each list mixes good and bad items. The bad ones are a column with both "ty" and "type", a
    // constraint with a number among its columns, a bare string among the foreign keys, an index
    // reference without an oid, and a trigger without its own members. The good column after the
    // bad one shows that reading goes on past a refusal.
    const std::string text = item(
        R"("table_size":4096,"indexes_size":16384,)"
        R"("columns":[)" + good_column + R"(,{"name":"x","description":"","ty":"int","type":"int","not_null":true,"default_value":null},{"name":"c","description":"","type":"text","not_null":false,"default_value":""}],)"
        R"("constraints":[{"name":"pk","description":"","ty":"p","columns":["id"]},{"name":"bad","description":"","ty":"c","columns":[1]}],)"
        R"("foreign_keys":[{"name":"fk","description":"","columns":["a"],"references":["s","t",["b"]]},"junk"],)"
        R"("table_indexes":[{"oid":7,"x":1},{"x":1},[9]],)"
        R"("triggers":[{"name":"t","description":"",)" + std::string(kTrigger) + R"(},{"name":"t2","description":""}])");
    auto parsed = read<TableParsed>(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->table.table_size, 4096u);
    EXPECT_EQ(parsed->table.indexes_size, 16384u);
    ASSERT_EQ(parsed->columns.size(), 2u);
    EXPECT_EQ(parsed->columns[0].info.name, "n");
    // The refused column leaves no gap: the third item of the JSON moves up to index 1.
    EXPECT_EQ(parsed->columns[1].ty, "text");
    // An empty default stays present and is not turned into an absent one.
    ASSERT_TRUE(parsed->columns[1].default_value);
    EXPECT_EQ(*parsed->columns[1].default_value, "");
    ASSERT_EQ(parsed->constraints.size(), 1u);
    ASSERT_EQ(parsed->foreign_keys.size(), 1u);
    EXPECT_EQ(parsed->foreign_keys[0].references.table, "t");
    EXPECT_EQ(parsed->foreign_keys[0].references.columns, std::vector<std::string>{"b"});
    ASSERT_EQ(parsed->table_indexes.size(), 2u);
    // The two accepted shapes of an index reference side by side: 7 comes from an object with an
    // extra key, 9 from the one-number array.
    EXPECT_EQ(parsed->table_indexes[0].oid, 7u);
    EXPECT_EQ(parsed->table_indexes[1].oid, 9u);
    ASSERT_EQ(parsed->triggers.size(), 1u);
    EXPECT_EQ(parsed->triggers[0].events, "INSERT OR UPDATE");
    EXPECT_EQ(parsed->triggers[0].function_oid, 7u);
}

TEST(ObjectReaders, AViewKeepsItsColumnsInOrder) {
    // Both columns have to be readable here, because a view fails as a whole when one of its
    // columns does.
    auto view = read<View>(item(
        R"("definition":"SELECT id, name FROM t","columns":[{"name":"id","description":"","ty":"integer","not_null":true,"default_value":null},{"name":"name","description":"","ty":7,"not_null":false,"default_value":null}])"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->columns.size(), 2u);
    EXPECT_EQ(view->columns[0].ty, "integer");
    // The type was given as the number 7. That member is lenient, so the column is kept with an
    // empty type instead of being refused.
    EXPECT_EQ(view->columns[1].ty, "");
    EXPECT_FALSE(view->columns[1].not_null);
}

}  // namespace
}  // namespace velk::tree::instance::database::schemas
