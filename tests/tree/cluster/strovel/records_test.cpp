/*
 * JSON texts are read into the cluster's map, info and kind records, and each table row states
 * whether its read must succeed. A map with one bad member is refused whole, with an error text,
 * rather than read in part. Extra keys are skipped, while missing fields, wrong types and wrong
 * letter case are errors. After the tables, chosen texts are read again to compare single values
 * and the wording of errors.
 */
#include "tree/cluster/cluster.h"
#include "tree/cluster/strovel/strovel_info.h"
#include "tree/cluster/strovel/strovel_map.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::tree::cluster::strovel {
namespace {

// Puts fields after the ip of a single member whose key and id are 1. The text before them ends in
// a comma, so fields must hold at least one key and value and must not end in a comma.
std::string member(std::string_view fields) {
    return std::string(R"({"leader":1,"nodes":{"1":{"id":1,"ip":"10.0.0.1",)") + std::string(fields) + "}}}";
}

TEST(StrovelRecords, MapReadsOrFailsAsAWhole) {
    // In the positional row, leader 2 comes first, then a node with its values in the order id,
    // ip, db-port, api-port, role. Its ip of "b" passes, so the reader takes that field as plain
    // text.
    const struct {
        std::string text;
        bool ok;
        const char* why;
    } cases[] = {
        {R"({"leader": 1, "nodes": {}})", true, "no members"},
        {member(R"("db-port":5432,"api-port":8080)"), false, "no role"},
        {member(R"("db-port":5432,"api-port":8080,"role":"KVB")"), false, "role in another case"},
        {member(R"("db-port":70000,"api-port":8080,"role":"kvb")"), false, "db-port beyond u16"},
        {member(R"("db-port":5432,"api-port":-1,"role":"kvb")"), false, "negative api-port"},
        {member(R"("db-port":5432,"api-port":65535,"role":"jxd")"), true, "the largest port"},
        {member(R"("db-port":5432,"api-port":8080,"role":"kvb","version":3)"), true, "extra member key"},
        {R"({"leader":1.0,"nodes":{}})", false, "fractional leader"},
        {R"({"leader":"1","nodes":{}})", false, "quoted leader"},
        {R"({"leader":0,"nodes":{},"version":3})", true, "leader 0, extra key"},
        {R"({"leader":0})", false, "no nodes"},
        {R"([2,{"2":[2,"b",1,2,"kvb"]}])", true, "positional forms"},
        {" \n{\"leader\":0,\"nodes\":{}}\t ", true, "white space around"},
        {R"({"leader":0,"nodes":{}} x)", false, "trailing text"},
        {"  ", false, "white space only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto map = read_map_text(c.text);
        EXPECT_EQ(map.has_value(), c.ok) << (map ? "" : map.error().text);
        if (!map) {
            EXPECT_FALSE(map.error().text.empty());
        }
    }
    // 65535 has to come back whole, at the top of the u16 range; 70000 is refused above rather
    // than wrapped to 4464.
    const auto map = read_map_text(member(R"("db-port":5432,"api-port":65535,"role":"jxd")"));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->nodes.at("1").api_port, 65535);
    EXPECT_EQ(map->nodes.at("1").kind, StrovelNodeKind::Jxd);
    // error() is taken without a check because the table above already expects this same text to
    // fail.
    EXPECT_NE(read_map_text(member(R"("db-port":5432,"api-port":8080,"role":"KVB")")).error().text.find("`kvb`"),
              std::string::npos)
        << "the unknown-variant error names the expected texts";
}

// "version" is no field of Config, so each good row built on this text also shows that unknown
// keys inside the config are skipped.
constexpr std::string_view kConfig =
    R"({"node-timeout":"5s","pre-voting-timeout":"1s","leader-voting-timeout":"2s","heartbeat-interval":"500ms",
        "replication-factor":2,"quorum-replication":true,"replication-retry-interval":"3s",
        "autoremove-enabled":false,"autoremove-minimum":3,"version":3})";

std::string info(std::string_view fields) { return "{" + std::string(fields) + "}"; }

TEST(StrovelRecords, InfoTakesConfigUnderEitherName) {
    const std::string config(kConfig);
    // Rows 1 and 2 are used again by index after the loop, so a row added before them would change
    // what those checks read.
    const struct {
        std::string text;
        bool ok;
        const char* why;
    } cases[] = {
        {info(R"("term":4,"applied-index":9,"config":)" + config), true, "config"},
        {info(R"("term":4,"applied-index":9,"cluster-config":)" + config), true, "cluster-config"},
        {info(R"("term":4,"applied-index":9,"config":)" + config + R"(,"cluster-config":)" + config), false,
         "both names"},
        {info(R"("applied-index":9,"config":)" + config), false, "no term"},
        {info(R"("term":4,"config":)" + config), false, "no applied index"},
        {info(R"("term":-4,"applied-index":9,"config":)" + config), false, "negative term"},
        {info(R"("term":4,"applied-index":9,"version":3,"config":)" + config), true, "extra key"},
        {info(R"("term":4,"applied-index":9,"config":{"node-timeout":"5s"})"), false, "config missing fields"},
        {info(R"("term":4,"applied-index":9,"config":["a","b","c","d",1,true,"e",false,2])"), true,
         "positional config"},
        {info(R"("term":4,"applied-index":9,"config":["a","b","c","d",1,"yes","e",false,2])"), false,
         "a text for a switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto parsed = read_info_text(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok) << (parsed ? "" : parsed.error().text);
    }
    const auto both = read_info_text(cases[2].text);
    EXPECT_EQ(both.error().text, "duplicate field `config`");

    const auto parsed = read_info_text(cases[1].text);
    ASSERT_TRUE(parsed);
    // The nine values follow the order of Config's members, which is also the order of the
    // positional row above.
    const Config expected{"5s", "1s", "2s", "500ms", 2, true, "3s", false, 3};
    EXPECT_EQ(parsed->config, expected);
    EXPECT_EQ(debug_text(expected),
              R"(Config { node_timeout: "5s", pre_voting_timeout: "1s", leader_voting_timeout: "2s", )"
              R"(heartbeat_interval: "500ms", replication_factor: 2, quorum_replication: true, )"
              R"(replication_retry_interval: "3s", autoremove_enabled: false, autoremove_minimum: 3 })");
}

TEST(StrovelRecords, ClusterKindIsCaseSensitive) {
    // The first element is written as a pair to fix the list's type; the braces after it convert
    // to that type. The quotes inside the raw strings are part of the JSON text.
    for (const auto& [text, ok] : {std::pair{R"("Strovel")", true}, {R"("strovel")", false}, {R"("STROVEL")", false}}) {
        auto doc = json::Document::parse(text);
        ASSERT_TRUE(doc);
        auto kind = read_cluster_kind(doc->root());
        EXPECT_EQ(kind.has_value(), ok) << text;
        if (ok) {
            EXPECT_EQ(*kind, ClusterKind::Strovel);
        }
    }
}

}  // namespace
}  // namespace velk::tree::cluster::strovel
