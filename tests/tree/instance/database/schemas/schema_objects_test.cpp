/*
 * Checks the code that turns one schema-objects reply into a tree of nodes, with no server or
 * window involved. Text is parsed to JSON, read into ParsedSchemaObjects, then moved into
 * build_schema_object_tree, whose folders the tests walk. The smaller tests cover what that path
 * rests on: the hash used in node identities, the byte-exact JSON text and the reading of the
 * seven lists. The last test takes its replies from fixture files on disk instead of inline text.
 */
#include "tree/instance/database/schemas/schema_objects.h"

#include "json/reader.h"
#include "tree/instance/database/schemas/object_node.h"
#include "tree/instance/database/schemas/schemas_node.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace velk::tree::instance::database::schemas {
namespace {

// Text that does not parse fails the running test and yields an empty string, so the root of a
// failed document is not touched.
std::string pretty(std::string_view text) {
    auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc) << text;
    return doc ? pretty_json(doc->root()) : std::string();
}

// Syntax errors and shape errors come back through the same Result, so a test can check success or
// the error text without telling the two apart.
json::Result<ParsedSchemaObjects> parse(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return ParsedSchemaObjects::deserialize(doc->root());
}

// The first byte is NUL, so the bytes are pushed one by one and the string's length bounds the
// message. For n = 15 the result is 00 to 0e.
std::string key_bytes(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(i));
    return out;
}

TEST(SipHash, MatchesThePublishedVectors) {
    // Key 00..0f, messages 00..(n-1): the reference vectors of SipHash-2-4,
    // and of SipHash-1-3 as its reference implementations publish them.
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    // The last two arguments are the compression and finalisation rounds. An empty message
    // exercises just the closing block, while 15 bytes make one full 8-byte word and a 7-byte
    // tail.
    EXPECT_EQ(sip_hash(key_bytes(0), k0, k1, 2, 4), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(sip_hash(key_bytes(15), k0, k1, 2, 4), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(sip_hash(key_bytes(0), k0, k1, 1, 3), 0xabac0158050fc4dcULL);
    EXPECT_EQ(siphash13(key_bytes(0), k0, k1), 0xabac0158050fc4dcULL);
    // The address key: host bytes, 0xFF, the port low byte first.
    EXPECT_EQ(object_node_key("db1", 0x1538), siphash13(std::string("db1\xff\x38\x15", 6)));
    // 5432 is 0x1538 and 5433 is 0x1539, so these keys differ in one input byte.
    EXPECT_NE(object_node_key("db1", 5432), object_node_key("db1", 5433));
}

TEST(PrettyJson, IsByteExact) {
    // The large integer is the unsigned 64-bit maximum, which must not turn negative or into a
    // float, and 2.0 must keep its fraction. Empty lists and objects stay on one line.
    EXPECT_EQ(pretty(R"({"views":[],"tables":[],"indexes":{},"a":[1,-2,18446744073709551615,1.5,2.0,true,null]})"),
              "{\n"
              "  \"a\": [\n    1,\n    -2,\n    18446744073709551615,\n    1.5,\n    2.0,\n    true,\n    null\n  ],\n"
              "  \"indexes\": {},\n"
              "  \"tables\": [],\n"
              "  \"views\": []\n"
              "}");
    // Keys in byte order at every level, a repeated key its last value,
    // Cyrillic unchanged, only quote, backslash and controls escaped.
    EXPECT_EQ(pretty("{\"b\":{\"z\":1,\"Z\":2,\"z\":3},\"a\":\"Схема \\\"x\\\"\\\\\\n\\u0001/\"}"),
              "{\n  \"a\": \"Схема \\\"x\\\"\\\\\\n\\u0001/\",\n  \"b\": {\n    \"Z\": 2,\n    \"z\": 3\n  }\n}");
    // The root need not be an object.
    EXPECT_EQ(pretty("[]"), "[]");
    EXPECT_EQ(pretty("\"x\""), "\"x\"");
}

TEST(ParsedSchemaObjects, ReadsObjectOrSevenListsAndNamesTheFirstMissingKey) {
    // A null list is accepted for a key that is present, unlike a key that is absent, as checked
    // for `views` below.
    EXPECT_TRUE(parse(R"({"tables":[],"indexes":[],"materialized_views":[],"routines":[],"sequences":[],"types":[],"views":null})"));
    // The list form goes by position, so its length matters: seven entries are read and six are
    // refused.
    EXPECT_TRUE(parse(R"([[],[],[],[],[],[],[]])"));
    EXPECT_FALSE(parse(R"([[],[],[],[],[],[]])"));
    // A JSON string that itself holds JSON text is not unwrapped.
    EXPECT_FALSE(parse(R"("{\"tables\":[]}")"));
    auto no_views = parse(R"({"tables":[],"indexes":[],"materialized_views":[],"routines":[],"sequences":[],"types":[]})");
    ASSERT_FALSE(no_views);
    EXPECT_EQ(no_views.error().text, "missing field `views`");
    // Both `tables` and `views` are absent here, and the error names `tables`.
    auto neither = parse(R"({"indexes":[],"materialized_views":[],"routines":[],"sequences":[],"types":[]})");
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error().text, "missing field `tables`");
}

// The oddities here drive the tree test below: oid 5 appears twice among the indexes, a table
// refers to the unknown index 9, one trigger calls the unknown routine 61, a view lacks its
// fields, and one list is a string. Changing a value means changing the matching expectations.
constexpr const char* kReply = R"({
 "tables":[{"oid":100,"name":"orders","description":"all orders","table_size":8192,"indexes_size":16384,
   "columns":[{"oid":0,"name":"id","description":"key","ty":"integer","not_null":true,"default_value":null},
              {"name":"total","description":"","ty":"numeric","not_null":false,"default_value":"0"}],
   "constraints":[{"oid":300,"name":"orders_pkey","description":"","ty":"PRIMARY KEY","columns":["id"]}],
   "foreign_keys":[],
   "table_indexes":[{"oid":5},{"oid":9},[5]],
   "triggers":[{"oid":400,"name":"audit","description":"writes audit","trigger_level":"ROW","events":"INSERT",
                "timing":"AFTER","function_oid":60,"trigger_definition":"CREATE TRIGGER audit"},
               {"oid":401,"name":"lost","description":"","trigger_level":"ROW","events":"INSERT",
                "timing":"AFTER","function_oid":61,"trigger_definition":"x"}]},
  {"oid":0,"name":"bare","description":"","table_size":0,"indexes_size":0,
   "columns":[],"constraints":[],"foreign_keys":[],"table_indexes":[],"triggers":[]}],
 "indexes":[{"oid":7,"name":"i7","description":"seven","ty":"btree","columns":["a"],"index_size":1},
            {"oid":5,"name":"old5","description":"","ty":"btree","columns":["a"],"index_size":1},
            {"oid":5,"name":"new5","description":"","ty":"btree","columns":["a"],"index_size":1}],
 "materialized_views":"not a list",
 "routines":[{"oid":60,"name":"audit_fn","description":"","ty":"FUNCTION","return_ty":"trigger","definition":"BEGIN"},
             {"oid":20,"name":"first_fn","description":"","ty":"FUNCTION","return_ty":"int","definition":"BEGIN"}],
 "sequences":[],
 "types":[],
 "views":[{"oid":0,"name":"B","description":"view b","definition":"SELECT 1","columns":[]},
          {"name":"bad"},
          {"name":"A","description":"","definition":"SELECT 2","columns":[]}]
})";

// Runs the whole path in its constructor and keeps the schema header beside the folders, so a test
// can compare the nodes with the header they were built from.
struct Built {
    NodeHeader schema{NodeId{2200, 16384, 77, NodeType::Schema}, "public", "", net::make_address("db1", 5432),
                      std::make_shared<agent::Agent>()};
    NodeList folders;
    // Fatal assertions cannot be used in a constructor, so a failed parse is recorded with EXPECT
    // and the `if` skips the build, leaving the folders empty.
    explicit Built(std::string_view text) {
        auto parsed = parse(text);
        EXPECT_TRUE(parsed);
        if (parsed)
            folders = build_schema_object_tree(agent::ConnStr{"db1", 5432, "shop", "velk", std::nullopt}, schema,
                                               std::move(*parsed));
    }
};

// Comparing the result with a vector checks count, names and order at once.
std::vector<std::string> names(const NodeList& list) {
    std::vector<std::string> out;
    for (const NodeRef& n : list) out.push_back(n->name());
    return out;
}

TEST(SchemaObjectTree, BuildsFoldersInOrderWithSharedIndexesAndResolvedTriggers) {
    Built b(kReply);
    // Tables, columns and indexes carry this address hash as the instance part of their id, while
    // folders and triggers carry the 77 from the schema header.
    const std::uint64_t h = object_node_key("db1", 5432);
    // The empty sequences and types and the string given for materialized views produce no folder.
    ASSERT_EQ(names(b.folders), (std::vector<std::string>{"Tables", "Indexes", "Views", "Routines"}));
    for (const NodeRef& f : b.folders) {
        // A folder uses the schema's oid both as its own and as its parent's, so the node type is
        // what tells sibling folders apart.
        EXPECT_EQ(f->id().oid, 2200u);
        EXPECT_EQ(f->id().parent_oid, 2200u);
        EXPECT_EQ(f->id().instance_oid, 77u);
        EXPECT_EQ(f->comment(), f->name());
        EXPECT_NE(dynamic_cast<TreeFolder*>(f.get()), nullptr);
    }
    EXPECT_EQ(b.folders[0]->id().ty, NodeType::Table);
    EXPECT_EQ(b.folders[2]->id().ty, NodeType::View);

    const NodeList& tables = b.folders[0]->children();
    ASSERT_EQ(names(tables), (std::vector<std::string>{"orders", "bare"}));
    EXPECT_EQ(tables[0]->id(), (NodeId{100, 2200, h, NodeType::Table}));
    EXPECT_EQ(tables[1]->id(), (NodeId{1, 2200, h, NodeType::Table})) << "oid 0 takes its position";
    EXPECT_EQ(tables[0]->comment(), "all orders");
    EXPECT_TRUE(tables[1]->children().empty());
    // A cast to a reference throws if the node is of another kind, so the lines after it can rely
    // on the type.
    auto& orders = dynamic_cast<ObjectNode<Table>&>(*tables[0]);
    EXPECT_EQ(orders.object.table_size, 8192u);
    EXPECT_EQ(orders.object.info.conn_str.dbname, "shop");
    EXPECT_EQ(orders.object.info.agent, b.schema.agent);
    EXPECT_FALSE(orders.header().info.is_editing()) << "names are stored, not an edit";

    const NodeList& parts = orders.children();
    // The table's foreign key list is empty and so gets no folder.
    ASSERT_EQ(names(parts), (std::vector<std::string>{"Columns", "Indexes", "Constraints", "Triggers"}));
    EXPECT_EQ(parts[0]->id(), (NodeId{100, 100, 77, NodeType::Column}));
    const NodeList& columns = parts[0]->children();
    // The first column gives oid 0 and the second gives none; both fall back to their position, 0
    // and 1.
    EXPECT_EQ(columns[0]->id(), (NodeId{0, 100, h, NodeType::Column}));
    EXPECT_EQ(columns[1]->id(), (NodeId{1, 100, h, NodeType::Column}));
    EXPECT_EQ(columns[0]->comment(), "key") << "every kind shows its comment";

    // The reply lists oids 7, 5, 5. Sorting puts 5 first, and of the two entries with that oid the
    // later one, new5, is kept.
    const NodeList& schema_indexes = b.folders[1]->children();
    ASSERT_EQ(names(schema_indexes), (std::vector<std::string>{"new5", "i7"})) << "by oid, last of an oid";
    EXPECT_EQ(schema_indexes[0]->id(), (NodeId{5, 2200, h, NodeType::Index}));
    const NodeList& table_indexes = parts[1]->children();
    ASSERT_EQ(table_indexes.size(), 2u) << "5 twice, 9 unknown";
    // This compares node references, so an equal copy would fail.
    EXPECT_EQ(table_indexes[0], schema_indexes[0]) << "shared, not copied";
    EXPECT_EQ(table_indexes[1], schema_indexes[0]);

    const NodeList& routines = b.folders[3]->children();
    // Routines are sorted by oid, 20 before 60, although the reply has them the other way round.
    // Tables and views keep reply order.
    ASSERT_EQ(names(routines), (std::vector<std::string>{"first_fn", "audit_fn"}));
    const NodeList& triggers = parts[3]->children();
    EXPECT_EQ(triggers[0]->id(), (NodeId{400, 100, 77, NodeType::Trigger}));
    EXPECT_EQ(triggers[0]->comment(), "writes audit");
    auto& audit = dynamic_cast<ObjectNode<Trigger>&>(*triggers[0]);
    // The trigger holds a weak reference, which must lead to the very node in the Routines folder:
    // function_oid 60 is routines[1] after sorting.
    EXPECT_EQ(audit.object.function.lock(), routines[1]);
    EXPECT_TRUE(dynamic_cast<ObjectNode<Trigger>&>(*triggers[1]).object.function.expired());

    const NodeList& views = b.folders[2]->children();
    ASSERT_EQ(names(views), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(views[0]->id().oid, 0u);
    // The malformed view between B and A is dropped before positions are given, so A gets 1 and
    // not 2.
    EXPECT_EQ(views[1]->id().oid, 1u) << "positions count the items read";
}

// Walks depth first, parent before children. A shared index node is visited once for each place it
// hangs, so its id can occur several times.
void collect(const NodeList& list, std::vector<NodeId>& out) {
    for (const NodeRef& n : list) {
        out.push_back(n->id());
        collect(n->children(), out);
    }
}

TEST(SchemaObjectTree, SameReplyGivesSameIdentitiesAndRoutinesOnlyGivesOneFolder) {
    Built a(kReply), b(kReply);
    std::vector<NodeId> ids_a, ids_b;
    collect(a.folders, ids_a);
    collect(b.folders, ids_b);
    EXPECT_EQ(ids_a, ids_b);
    // Equal ids must come from separately built nodes, otherwise the comparison above would prove
    // nothing.
    EXPECT_NE(a.folders[0], b.folders[0]);

    // Oids 9 and 3 arrive in descending order, so the sorted result is a, then b.
    Built only(R"({"tables":[],"indexes":[],"materialized_views":[],"sequences":[],"types":[],"views":[],
                  "routines":[{"oid":9,"name":"b","description":"","ty":"F","return_ty":"","definition":""},
                              {"oid":3,"name":"a","description":"","ty":"F","return_ty":"","definition":""}]})");
    ASSERT_EQ(names(only.folders), (std::vector<std::string>{"Routines"}));
    EXPECT_EQ(names(only.folders[0]->children()), (std::vector<std::string>{"a", "b"}));

    Built empty(R"({"tables":[],"indexes":[],"materialized_views":[],"routines":[],"sequences":[],"types":[],"views":[]})");
    EXPECT_TRUE(empty.folders.empty());
}

}  // namespace
}  // namespace velk::tree::instance::database::schemas

namespace velk::tree::instance::database::schemas {
namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string,
// with no failure reported here.
std::string demo(const char* preset) {
    std::ifstream in(std::string(VELK_FIXTURE_DIR) + "/demo/" + preset + ".json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SchemaDemoReplies, ReadAndBuildWhole) {
    auto list_doc = json::Document::parse(demo("schema-list"));
    ASSERT_TRUE(list_doc);
    // An element is a view into its document, so list_doc and doc must both stay alive while it is
    // used. get() returns an error code, which is why success is checked with ASSERT_FALSE.
    simdjson::dom::element output;
    ASSERT_FALSE(list_doc->root()["output"].get(output));
    auto rows = read_schema_list(output);
    ASSERT_TRUE(rows) << rows.error().text;
    EXPECT_EQ(rows->size(), 3u);

    auto doc = json::Document::parse(demo("schema-objects"));
    ASSERT_TRUE(doc);
    ASSERT_FALSE(doc->root()["output"].get(output));
    auto parsed = ParsedSchemaObjects::deserialize(output);
    ASSERT_TRUE(parsed) << parsed.error().text;
    // These counts have to be read before the build below, which moves the parsed lists away.
    EXPECT_EQ(parsed->tables.size(), 2u);
    EXPECT_EQ(parsed->tables[0].columns.size(), 4u);
    EXPECT_EQ(parsed->sequences.size(), 1u);
    EXPECT_EQ(parsed->types.size(), 1u);
    EXPECT_EQ(parsed->views.size(), 1u);
    NodeHeader schema(NodeId{16385, 16384, 3, NodeType::Schema}, "sales", "", net::make_address("db1", 5432),
                      std::make_shared<agent::Agent>());
    const NodeList folders =
        build_schema_object_tree(agent::ConnStr{"db1", 5432, "shop", "velk", std::nullopt}, schema, std::move(*parsed));
    // With something in each of the seven lists, this fixes the complete folder order.
    EXPECT_EQ(names(folders), (std::vector<std::string>{"Tables", "Indexes", "Views", "Materialized Views", "Routines",
                                                        "Sequences", "Types"}));
}

}  // namespace
}  // namespace velk::tree::instance::database::schemas
