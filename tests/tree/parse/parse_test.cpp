/*
 * Checks how tree rows are read from JSON: which shapes are accepted, what the rows then hold, and
 * that one unreadable row refuses the whole list. Most tests go through one helper that parses a
 * text and hands its root to the row reader, so syntax and shape errors come back the same way.
 * The last test works one layer up, on the decoder that reads the reply envelope before its output
 * and also changes the agent.
 */
#include "tree/parse/parse.h"

#include "json/reader.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

namespace velk::tree::parse {
namespace {

// A failed parse and a refused shape both end as an empty result, so a test that expects a refusal
// should use well-formed JSON, or it may pass for the wrong reason. The parsed document is gone on
// return, so the rows must own their texts.
json::Result<std::vector<ParsedElement>> rows(std::string_view output) {
    auto doc = json::Document::parse(output);
    if (!doc) return std::unexpected(doc.error());
    return read_tree_rows(doc->root());
}

TEST(TreeRows, ObjectAndArrayFormsReadAlike) {
    // The array form goes by position: counting from 0, place 2 is the id 5, 4 the name, 5 the
    // node type, 6 the parent id 0 and 7 the recursion level 1. The nulls at 0, 1 and 3 leave the
    // optional members empty.
    auto r = rows(R"([
        [null, null, 5, null, "g", "group", 0, 1],
        {"recursion_level": 1, "parent_id": 0, "node_type": "group", "name": "g", "id": 5, "unknown": {"x": 1}},
        {"id": 6, "name": "h", "node_type": "host", "recursion_level": 2, "comment": null,
         "cluster_parent_id": 9, "info": null}
    ])");
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 3u);
    for (const ParsedElement* row_of : {&(*r)[0], &(*r)[1]}) {
        const ParsedElement& row = *row_of;
        EXPECT_EQ(row.id, 5u);
        EXPECT_EQ(row.parent_id, 0u);
        EXPECT_EQ(row.recursion_level, 1u);
        EXPECT_EQ(row.node_type, "group");
        EXPECT_EQ(row.name, "g");
        EXPECT_FALSE(row.comment);
        EXPECT_FALSE(row.info);
        EXPECT_FALSE(row.cluster_parent_id);
    }
    EXPECT_EQ((*r)[2].cluster_parent_id, 9u);
    EXPECT_FALSE((*r)[2].parent_id);
}

TEST(TreeRows, AnyBadRowFailsTheWholeList) {
    const char* good = R"({"id":1,"name":"a","node_type":"group","recursion_level":0})";
    for (const char* bad : {
             R"({"id":2,"name":"b","node_type":"group"})",                             // no recursion_level
             R"({"id":-1,"name":"b","node_type":"group","recursion_level":0})",        // negative id
             R"({"id":2.5,"name":"b","node_type":"group","recursion_level":0})",       // fraction
             R"({"id":"2","name":"b","node_type":"group","recursion_level":0})",       // quoted number
             R"({"id":2,"id":3,"name":"b","node_type":"group","recursion_level":0})",  // repeated key
             R"({"id":2,"name":null,"node_type":"group","recursion_level":0})",        // null name
             R"({"id":2,"name":"b","node_type":"group","recursion_level":0,"comment":7})",
             R"({"id":2,"name":"b","node_type":"group","recursion_level":0,"parent_id":-3})",
             R"([null,null,5,null,"g","group",0])",                                      // seven values
             R"([null,null,5,null,"g","group",0,1,9])",                                  // nine values
             R"("row")",
         }) {
        // The good row stands first, so a reader that kept the rows up to the bad one would return
        // a list here and be caught.
        const std::string output = std::string("[") + good + "," + bad + "]";
        EXPECT_FALSE(rows(output)) << bad;
    }
    EXPECT_FALSE(rows(R"("[]")")) << "an array held in a string is not a row list";
    EXPECT_FALSE(rows(R"({"id":1})"));
}

TEST(TreeRows, InfoFields) {
    auto r = rows(R"([{"id":1,"name":"a","node_type":"cluster","recursion_level":0,"info":{
        "dns_name":"db1","os":"linux","backups_dir":"/b","pgdata":"/d","port":65535,"role":"Replica",
        "cluster":{"Strovel":null},"cluster_node_list":["a",null,"b"],"use_metrics":true,"other":[1,2],
        "strovel_map":{"leader":2,"nodes":{"2":{"id":2,"ip":"10.0.0.2","db-port":5432,"api-port":8080,"role":"kvb"},
                                            "10":[10,"10.0.0.10",5433,8081,"jxd"]}}}}])");
    ASSERT_TRUE(r) << r.error().text;
    const Info& info = *(*r)[0].info;
    EXPECT_EQ(info.dns_name, "db1");
    EXPECT_EQ(info.port, 65535);
    EXPECT_EQ(info.role, "Replica");
    // The kind is given as the single key of an object; a bare string or two keys are refused in
    // the next test.
    EXPECT_EQ(info.cluster, cluster::ClusterKind::Strovel);
    ASSERT_TRUE(info.cluster_node_list);
    // A null in the list keeps its place as an empty entry.
    EXPECT_EQ(*info.cluster_node_list,
              (std::vector<std::optional<std::string>>{"a", std::nullopt, "b"}));
    EXPECT_TRUE(info.use_metrics);
    ASSERT_TRUE(info.strovel_map);
    EXPECT_EQ(info.strovel_map->leader, 2u);
    ASSERT_EQ(info.strovel_map->nodes.size(), 2u);
    // Nodes are keyed by the text of the id. Node 10 comes as an array in the order id, ip,
    // db-port, api-port, role.
    EXPECT_EQ(info.strovel_map->nodes.at("10").ip, "10.0.0.10") << "a member given by position";
    EXPECT_EQ(info.strovel_map->nodes.at("2").api_port, 8080);
    EXPECT_EQ(info.strovel_map->nodes.at("2").kind, cluster::strovel::StrovelNodeKind::Kvb);
}

TEST(TreeRows, InfoReadingRules) {
    struct Case {
        const char* info;
        bool reads;
    };
    // A row given as an array needs exactly eight values, but info may stop early: two values read
    // and so do ten, while eleven do not. Role texts match by case: kvb reads in the test above,
    // KVB is refused here.
    const std::vector<Case> cases = {
        {R"({"use_metrics":"yes"})", true},  // a flag that is not a boolean is off
        {R"({"use_metrics":null,"port":null,"dns_name":null})", true},
        {R"(["db1","linux"])", true},
        {R"([null,null,null,null,null,null,null,null,null,false])", true},
        {R"([null,null,null,null,null,null,null,null,null,false,1])", false},
        {R"({"port":70000})", false},
        {R"({"port":-1})", false},
        {R"({"dns_name":5})", false},
        {R"({"cluster":"patroni"})", false},
        {R"({"cluster":{"Patroni":null,"Strovel":null}})", false},
        {R"({"cluster_node_list":["a",1]})", false},
        {R"({"strovel_map":{"leader":1}})", false},
        {R"({"strovel_map":{"leader":1,"nodes":{"1":{"id":1,"ip":"x","db-port":1,"api-port":2,"role":"KVB"}}}})", false},
        {R"({"DNS_NAME":5})", true},  // keys match exactly; others are skipped
    };
    for (const Case& c : cases) {
        const std::string output =
            std::string(R"([{"id":1,"name":"a","node_type":"host","recursion_level":0,"info":)") + c.info + "}]";
        auto r = rows(output);
        EXPECT_EQ(r.has_value(), c.reads) << c.info << (r ? "" : ": " + r.error().text);
        if (r) {
            // The cases that read have the flag missing, null, false or not a boolean. A case
            // added with the flag true would need its own expectation.
            EXPECT_FALSE((*r)[0].info->use_metrics) << c.info;
        }
    }
}

// Row texts are read straight into the row; each must come out as the
// general string reader gives it, and fail where it fails, with its words.
TEST(TreeRows, TextsReadAsTheGeneralStringReaderReadsThem) {
    // Each value must be well-formed JSON, since the parse is asserted. The first five are
    // strings; the others are not and must be refused, except null in the info fields.
    const std::vector<std::string> values = {
        R"("a")",
        R"("")",
        R"("a name well past the length a string keeps inline")",
        R"("tab\tquote\"slash\\ \u00e9 \ud83d\ude00")",
        R"("кириллица")",
        "5",
        "-1.5",
        "true",
        "null",
        "{}",
        R"(["a"])",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        auto doc = json::Document::parse(value);
        ASSERT_TRUE(doc);
        std::string plain = "unchanged";
        const std::optional<json::Error> plain_error = json::read_into(doc->root(), plain);

        // "name" is required and takes no null; "dns_name" takes null as empty.
        auto named = rows(R"([{"id":1,"name":)" + value + R"(,"node_type":"host","recursion_level":0}])");
        ASSERT_EQ(named.has_value(), !plain_error);
        if (named)
            EXPECT_EQ((*named)[0].name, plain);
        else
            EXPECT_NE(named.error().text.find(plain_error->text), std::string::npos) << named.error().text;

        // The same value goes into two neighbouring fields, so a reader left at the wrong place
        // after the first text would show in the second.
        auto info = rows(R"([{"id":1,"name":"h","node_type":"host","recursion_level":0,"info":{"dns_name":)" + value +
                         R"(,"os":)" + value + "}}]");
        const bool is_null = value == "null";
        ASSERT_EQ(info.has_value(), !plain_error || is_null);
        if (info && !is_null) {
            EXPECT_EQ((*info)[0].info->dns_name, plain);
            EXPECT_EQ((*info)[0].info->os, plain);
        } else if (info) {
            EXPECT_EQ((*info)[0].info->dns_name, "");
        } else {
            EXPECT_NE(info.error().text.find(plain_error->text), std::string::npos) << info.error().text;
        }
    }
}

TEST(TreeRows, EnvelopeComesFirst) {
    agent::Agent agent;
    agent.ticket = "t";
    auto ok = decode_tree_body(agent, testing::envelope("[]"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->empty());
    auto text = decode_tree_body(agent, testing::envelope(R"("[]")"));
    EXPECT_FALSE(text);
    // Output that is not a list is only a decode failure, so the ticket survives it. The result
    // code 5 below clears the ticket and queues one message.
    EXPECT_EQ(agent.ticket, "t");
    auto code = decode_tree_body(agent, R"({"result_code":5,"output":"\"gone\""})");
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().text, "5: gone");
    EXPECT_TRUE(agent.ticket.empty());
    EXPECT_EQ(agent.messages.size(), 1u);
}

}  // namespace
}  // namespace velk::tree::parse
