// The instance space overview: its readers, what a reply does to the chunks,
// and the request and its failures against the test agent.
#include "tree/instance/space/inst_space.h"

#include "json/reader.h"
#include "tree/instance/database/database.h"
#include "tree/instance/instance.h"

#include "support/log_capture.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velk::tree::instance {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;
using space::rgba;

// Parses the text and runs the reader on the root. A syntax error and a reader error come back
// through the same error side, so a caller can't tell from the result alone which step refused the
// text.
json::Result<SpaceInstance> read(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return read_space_instance(doc->root());
}

// Pins down which oddities cost a single value, which cost a list element and which fail the whole
// reply. Five db_info elements go in and two come out: the second lacks its tablespace, the third
// has a size of -1 and the last is a plain string. Of three tbs_info elements only the first
// stays, since the second has a null size and the third no spc_oid.
TEST(SpaceReaders, ListsAndSizesAbsorbOddValuesAndMissingKeysFail) {
    // Odd elements are dropped, odd values read as empty or 0.
    auto r = read(R"({"db_info":[{"db_oid":5,"dbname":"a","size":10,"spc_oid":1663,"tablespace":"pg_default"},)"
                  R"({"db_oid":6,"dbname":"b","size":10,"spc_oid":1663},)"
                  R"({"db_oid":7,"dbname":"c","size":-1,"spc_oid":1663,"tablespace":"t"},)"
                  R"([8,"d",30,1663,"t2"],"junk"],)"
                  R"("tbs_info":[{"description":7,"location":null,"size":5,"spc_oid":"x","spcname":"s"},)"
                  R"({"description":"","location":"","size":null,"spc_oid":1,"spcname":"bad"},)"
                  R"({"description":"","location":"","size":1,"spcname":"no oid"}],)"
                  R"("log_size":null,"wal_size":2.5,"other":1})");
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->db_info.size(), 2u);
    EXPECT_EQ(r->db_info[0].tablespace, "pg_default");
    EXPECT_EQ(r->db_info[1].db_oid, 8u) << "the positional form";
    EXPECT_EQ(r->db_info[1].tablespace, "t2");
    // The surviving tablespace is itself full of odd values: the description 7 and the null
    // location don't drop it, and the spc_oid "x" reads as 0. A bad size is treated more strictly
    // than a bad oid.
    ASSERT_EQ(r->tbs_info.size(), 1u);
    EXPECT_EQ(r->tbs_info[0].description, "");
    EXPECT_EQ(r->tbs_info[0].spc_oid, 0u);
    EXPECT_EQ(r->tbs_info[0].spcname, "s");
    // Neither null nor the fraction 2.5 is a usable size, and both give 0 instead of an error or a
    // truncated 2. The unknown key "other" is ignored.
    EXPECT_EQ(r->log_size, 0u);
    EXPECT_EQ(r->wal_size, 0u);

    // A list of the wrong type reads as an empty list, and odd top-level sizes don't fail the
    // reply either. The positional form takes the four values in the order db_info, tbs_info,
    // log_size, wal_size, so the 2 lands in wal_size.
    auto lists = read(R"({"db_info":{},"tbs_info":"x","log_size":-3,"wal_size":"9"})");
    ASSERT_TRUE(lists) << lists.error().text;
    EXPECT_TRUE(lists->db_info.empty());
    EXPECT_TRUE(lists->tbs_info.empty());
    auto positional = read(R"([[],[],1,2])");
    ASSERT_TRUE(positional) << positional.error().text;
    EXPECT_EQ(positional->wal_size, 2u);

    // The shape of the top level is strict where its values are not: a missing wal_size, the same
    // key twice, an array of three, a string that merely contains an object, and null are each
    // refused.
    for (const char* bad : {R"({"db_info":[],"tbs_info":[],"log_size":1})",
                            R"({"db_info":[],"tbs_info":[],"log_size":1,"wal_size":1,"wal_size":2})",
                            R"([[],[],1])", R"("{}")", R"(null)"})
        EXPECT_FALSE(read(bad)) << bad;
}

// Takes the whole reply body through decode_inst_space, so that the result code is checked as well
// as the output. The first expectation proves the output good, which leaves the envelope as the
// cause in the cases that follow.
TEST(SpaceReaders, EnvelopeErrors) {
    const std::string output = R"({"db_info":[],"tbs_info":[],"log_size":1,"wal_size":2})";
    EXPECT_TRUE(decode_inst_space(envelope(output)));
    struct Case {
        std::string body;
        std::string error;  // empty: any reader message
    };
    // The result code has to be an integer in range: 0.0 is refused although it equals zero, and
    // 9223372036854775808 is one more than a signed 64-bit integer holds. Both read like a missing
    // code. With a code of 0, an output that is JSON wrapped in a string, or no output, still
    // fails.
    const Case cases[] = {
        {"not json", ""},
        {R"({"output":{}})", "No result code"},
        {R"({"result_code":0.0,"output":{}})", "No result code"},
        {R"({"result_code":9223372036854775808,"output":{}})", "No result code"},
        // The output once through the unescaping: a backslash stays single,
        // a carriage return stays itself.
        {R"({"result_code":3,"output":"\"no\\dir\r\nhere\""})", "no\\dir\r\nhere"},
        {envelope(R"("{\"db_info\":[],\"tbs_info\":[],\"log_size\":1,\"wal_size\":2}")"), ""},
        {R"({"result_code":0})", ""},
    };
    for (const Case& c : cases) {
        auto r = decode_inst_space(c.body);
        ASSERT_FALSE(r) << c.body;
        // An empty expected text means that only the failure counts, so the reader may reword its
        // own messages without breaking these cases.
        if (!c.error.empty()) {
            EXPECT_EQ(r.error().text, c.error) << c.body;
        }
    }
}

// A reply shaped like a PostgreSQL 15 server's.
const std::string kPg15 = envelope(
    R"({"db_info":[)"
    R"({"db_oid":5,"dbname":"postgres","size":7631663,"spc_oid":1663,"tablespace":"pg_default"},)"
    R"({"db_oid":1,"dbname":"template1","size":7586319,"spc_oid":1663,"tablespace":"pg_default"},)"
    R"({"db_oid":4,"dbname":"template0","size":7512591,"spc_oid":1663,"tablespace":"pg_default"},)"
    R"({"db_oid":16389,"dbname":"shop","size":13876583,"spc_oid":1663,"tablespace":"pg_default"},)"
    R"({"db_oid":16390,"dbname":"analytics","size":8401455,"spc_oid":1663,"tablespace":"pg_default"}],)"
    R"("tbs_info":[)"
    R"({"description":null,"location":"","size":52108099,"spc_oid":1663,"spcname":"pg_default"},)"
    R"({"description":null,"location":"","size":565248,"spc_oid":1664,"spcname":"pg_global"}],)"
    R"("log_size":1187348,"wal_size":50331648})");
// Lists three of the five databases in the reply above. The oids 1 and 4 are left out, which lets
// the tests see what happens to figures without a node.
constexpr std::string_view kDbs =
    R"([{"oid":5,"name":"postgres"},{"oid":16389,"name":"shop"},{"oid":16390,"name":"analytics"}])";

// Works without a server: a finished request is placed in the instance's slot and polled, so each
// test decides the order in which replies arrive. Both weak node arguments are empty, as nothing
// here is sent that a test looks at.
struct InstSpace : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst = std::make_shared<Instance>(
        NodeHeader({7, 0, 7, NodeType::Instance}, "main", "", net::make_address(), agent),
        InstanceInfo{"", "", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());

    // Builds the database nodes by letting poll_tree take an answered list. That poll also starts
    // an overview request of its own, which reply() then overwrites.
    void dbs(std::string_view output) {
        inst->db_request = answered("db-list", http_reply(200, envelope(output)));
        inst->poll_tree();
    }
    // Goes through poll_load and not poll_tree, because the tests need the load state that it
    // returns: None after success, Failed with the error as its detail.
    LoadState reply(std::string body) {
        inst->space_request = answered("inst-space", http_reply(200, std::move(body)));
        return inst->poll_load(Load::Space, StatusForm::Text);
    }
    const space::SpaceChunk& own() { return inst->header().space_chunk; }
    const space::SpaceChunk& of(std::uint64_t oid) { return inst->db_map->at(oid)->header().space_chunk; }
};

TEST_F(InstSpace, AReplyFillsTheInstanceDatabaseAndTablespaceChunks) {
    dbs(kDbs);
    EXPECT_EQ(reply(kPg15).kind, LoadState::None);
    EXPECT_FALSE(inst->space_request);
    EXPECT_EQ(of(16389).size, 13876583u);
    EXPECT_EQ(of(16389).detail, "pg_default");
    EXPECT_EQ(of(16389).color, rgba(255, 0, 0)) << "a database keeps its colour";
    EXPECT_EQ(inst->db_map->size(), 3u) << "template1 and template0 name no node";

    // The tablespaces hang under a chunk of their own, apart from the instance's. Their sizes add
    // up to 52108099 + 565248 = 52673347 and must not enter the instance's total, which already
    // counts the same databases.
    const space::SpaceChunk& tbs = inst->space->tbs_chunk;
    EXPECT_EQ(tbs.name, "TBS");
    EXPECT_EQ(tbs.color, rgba(255, 255, 0));
    ASSERT_EQ(tbs.children.size(), 2u);
    for (const auto& t : tbs.children) {
        EXPECT_EQ(t.color, rgba(255, 255, 224));
        EXPECT_EQ(t.detail, "");
    }
    EXPECT_EQ(tbs.children[1].name, "pg_global");
    EXPECT_EQ(tbs.total(), 52108099u + 565248u);

    ASSERT_EQ(own().children.size(), 2u);
    EXPECT_EQ(own().color, rgba(0, 0, 139));
    EXPECT_EQ(own().name, "main") << "the name stays";
    EXPECT_EQ(own().children[0].name, "Logs");
    EXPECT_EQ(own().children[0].color, rgba(0, 0, 255));
    EXPECT_EQ(own().children[1].name, "WAL");
    EXPECT_EQ(own().children[1].color, rgba(0, 255, 0));
    // The instance has no size of its own; its total is logs, WAL and the three database nodes,
    // 81428697 bytes. The databases count although children holds only Logs and WAL, and the two
    // templates are left out.
    EXPECT_EQ(own().size, 0u);
    EXPECT_EQ(own().total(), 1187348u + 50331648u + 7631663u + 13876583u + 8401455u);

    // The next reply replaces, and a database it leaves out keeps its figures.
    const std::string next = envelope(
        R"({"db_info":[{"db_oid":5,"dbname":"postgres","size":1,"spc_oid":1663,"tablespace":"a"},)"
        R"({"db_oid":5,"dbname":"postgres","size":2,"spc_oid":1663,"tablespace":"b"}],)"
        R"("tbs_info":[],"log_size":10,"wal_size":20})");
    // Lists and databases differ here: the empty tbs_info clears the tablespaces, while 16389 and
    // 16390 keep their old sizes. The total becomes 10 + 20 + 2 + 13876583 + 8401455 = 22278070.
    EXPECT_EQ(reply(next).kind, LoadState::None);
    ASSERT_EQ(own().children.size(), 2u);
    EXPECT_TRUE(inst->space->tbs_chunk.children.empty());
    EXPECT_EQ(inst->space->tbs_chunk.total(), 0u);
    EXPECT_EQ(of(5).size, 2u) << "the later entry of one oid wins";
    EXPECT_EQ(of(5).detail, "b");
    EXPECT_EQ(of(16389).size, 13876583u);
    EXPECT_EQ(own().total(), 30u + 2u + 13876583u + 8401455u);
}

// Without database nodes the sizes would have nowhere to go, so repeated polls must leave the
// answered request in place, with no error and no partly filled chunks. The single poll inside
// dbs() then builds the nodes and applies the held reply.
TEST_F(InstSpace, AReplyBeforeTheDatabasesWaitsForThem) {
    inst->space_request = answered("inst-space", http_reply(200, kPg15));
    inst->poll_tree();
    inst->poll_tree();
    ASSERT_TRUE(inst->space_request);
    EXPECT_FALSE(inst->space_request->error);
    EXPECT_TRUE(own().children.empty());
    dbs(kDbs);
    EXPECT_EQ(of(16390).size, 8401455u);
    EXPECT_EQ(own().children.size(), 2u);
    ASSERT_TRUE(inst->space_request) << "the list sends a fresh overview";
}

TEST_F(InstSpace, AFailedReplyIsLoggedKeptAndChangesNothing) {
    dbs(kDbs);
    reply(kPg15);
    const std::uint64_t total = own().total();
    // Gives the login state known values, so that the checks after the loop can show that none of
    // the failures touched it, not even the one with a result code.
    agent->ticket = "T";
    agent->login_open = false;
    // One failure for each stage: a reader error for the missing wal_size, a nonzero result code,
    // a byte that can't occur in UTF-8, and JSON that is cut short.
    const struct {
        std::string body;
        std::string error;  // empty: the reader's own words
    } cases[] = {
        {envelope(R"({"db_info":[],"tbs_info":[],"log_size":1})"), ""},
        {R"({"result_code":2,"output":"\"denied\""})", "denied"},
        {"{\"result_code\":0,\"output\":\"\xff\"}", "reply body is not valid UTF-8"},
        {"[1", ""},
    };
    for (const auto& c : cases) {
        // A new capture for each case starts its count at zero, so one line means that this reply
        // was logged once.
        test::LogCapture log("error");
        const LoadState state = reply(c.body);
        EXPECT_EQ(state.kind, LoadState::Failed) << c.body;
        ASSERT_TRUE(inst->space_request);
        ASSERT_TRUE(inst->space_request->error);
        if (!c.error.empty()) {
            EXPECT_EQ(*inst->space_request->error, c.error);
        }
        ASSERT_EQ(log.lines().size(), 1u) << c.body;
        EXPECT_EQ(log.lines()[0], "ERROR velk::tree::instance::space " + *inst->space_request->error);
        // Kept until the next request, and not logged again.
        EXPECT_EQ(inst->poll_load(Load::Space, StatusForm::Text).detail, *inst->space_request->error);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(own().total(), total);
        EXPECT_EQ(own().children.size(), 2u);
        EXPECT_EQ(inst->space->tbs_chunk.children.size(), 2u);
    }
    EXPECT_EQ(agent->ticket, "T");
    EXPECT_FALSE(agent->login_open);
    EXPECT_TRUE(agent->messages.empty());
}

// Covers the chain from refresh() on: the database list is answered, its arrival sends the
// overview, and the overview's reply fills the nodes.
TEST(InstSpaceWire, TheDatabaseListSendsTheOverviewAndItsReplyIsApplied) {
    test::TestAgent server;
    auto agent = std::make_shared<agent::Agent>();
    agent->host = "127.0.0.1";
    agent->port = server.port();
    agent->ticket = "t-9";
    auto host = std::make_shared<Node>(NodeHeader({3, 1, 0, NodeType::Host}, "h", "", net::make_address("127.0.0.1", 22), agent));
    auto inst = std::make_shared<Instance>(NodeHeader({7, 3, 7, NodeType::Instance}, "main", "", net::make_address(), agent),
                                           InstanceInfo{"", "/b", "/p", 5432, InstanceRole::Leader, false}, host, NodeWeak());
    server.on_preset("db-list", {200, "OK", envelope(kDbs)});
    server.on_preset("role-list", {200, "OK", envelope("[]")});
    server.on_preset("inst-space", {200, "OK", kPg15});
    inst->refresh();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The poll that takes the list also sets space_request, so the condition doesn't go false
    // between the two. The deadline keeps a lost reply from hanging the test. A failed overview
    // stays in its slot, so the assertion below catches both.
    while ((inst->db_request || inst->space_request || inst->role_request) && std::chrono::steady_clock::now() < until) {
        inst->poll_tree();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(inst->space_request);
    std::string body;
    for (const auto& r : server.requests())
        if (r.preset == "inst-space") body = r.body;
    // The host comes from the host node, since the instance's own address is empty, and the port
    // from InstanceInfo; the agent's port appears nowhere in the body. If no overview was sent,
    // the body stays empty and the comparison fails.
    EXPECT_EQ(body, R"({"name":"inst-space","conn_str":{"host":"127.0.0.1","port":5432,"dbname":"velk","user":"velk"},)"
                    R"("ticket":"t-9"})");
    EXPECT_EQ(inst->db_map->at(16389)->header().space_chunk.size, 13876583u);
    EXPECT_EQ(inst->header().space_chunk.children.size(), 2u);
}

}  // namespace
}  // namespace velk::tree::instance
