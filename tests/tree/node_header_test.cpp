/*
 * These tests follow a node header from JSON text through edits, child removal and space totals to
 * the reply of an update. Setters write to an edit copy beside the stored record: current() shows
 * the copy while there is one, and it ends by a revert or by a confirmed reply. The reply tests
 * put an already answered request into promise_update_info, so decode_reply_header_info can finish
 * in a single call without a server.
 */
#include "tree/node_header.h"

#include "json/reader.h"
#include "tree/node.h"
#include "tree/tree_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::tree {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;

// A parse error and a read error come back in the same Result, so a caller sees just one failure.
// The document is gone when this returns, and the tests look at the header after that.
json::Result<NodeHeader> read_header(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return read_node_id_and_info(doc->root());
}

json::Result<HeaderInfo> read_info(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return read_header_info(doc->root());
}

class Leaf : public Node {
public:
    explicit Leaf(NodeHeader h) : Node(std::move(h)) {}
};

// Leaves made without an oid share one id. That does no harm where only sizes are summed, but a
// test that removes by id has to pass its own.
std::shared_ptr<Leaf> leaf(std::string name, std::uint64_t oid = 1) {
    return std::make_shared<Leaf>(NodeHeader({oid, 0, 0, NodeType::Table}, std::move(name), "", net::make_address(),
                                             std::make_shared<agent::Agent>()));
}

TEST(NodeRecord, ReadsIdentityAndRecordFromOneObject) {
    // "rolname" stands for the name and "description" for the comment, and the unknown "extra" is
    // skipped. The ids that are absent become 0.
    auto h = read_header(R"({"oid":7,"ty":"role","rolname":"app","description":"x","extra":1})");
    ASSERT_TRUE(h) << h.error().text;
    EXPECT_EQ(h->node_id, (NodeId{7, 0, 0, NodeType::Role}));
    EXPECT_EQ(h->info.current(), (HeaderInfo{"app", "x", std::nullopt}));
    EXPECT_FALSE(h->info.is_editing());
    // Reading leaves the space chunk unnamed, whereas the constructor that takes a name gives it
    // to the chunk as well.
    EXPECT_TRUE(h->space_chunk.name.empty());

    // The kind may also be given by position: 8 is Role, the same as "role" above.
    auto by_position = read_header(R"({"oid":7,"ty":8,"name":"app"})");
    ASSERT_TRUE(by_position);
    EXPECT_EQ(by_position->node_id.ty, NodeType::Role);

    auto kept = read_header(R"({"name":"a","info":{"port":5432}})");
    ASSERT_TRUE(kept);
    // The object under "info" is kept as its JSON text rather than taken apart; a null counts as
    // absent.
    EXPECT_EQ(kept->info.current().custom_info, R"({"port":5432})");
    auto null_info = read_header(R"({"name":"a","info":null})");
    ASSERT_TRUE(null_info);
    EXPECT_FALSE(null_info->info.current().custom_info);
}

TEST(NodeRecord, RefusesBadRecords) {
    // Each text breaks one rule: a position past the last kind, a name given twice through its two
    // keys, no name, a repeated oid, a negative oid, and an array or a string in place of the
    // object.
    for (const char* text : {R"({"ty":22,"name":"a"})", R"({"name":"a","rolname":"b"})", R"({"comment":"c"})",
                             R"({"oid":1,"oid":2,"name":"a"})", R"({"oid":-1,"name":"a"})", R"(["a"])", R"("a")"}) {
        auto h = read_header(text);
        EXPECT_FALSE(h) << text;
    }
    // The loop would pass on any failure, so the reason is checked for two of the texts.
    EXPECT_NE(read_header(R"({"name":"a","rolname":"b"})").error().text.find("duplicate field"), std::string::npos);
    EXPECT_NE(read_header(R"({"comment":"c"})").error().text.find("missing field `name`"), std::string::npos);
}

TEST(NodeRecord, HeaderInfoFromObjectOrArray) {
    struct Case {
        const char* text;
        std::optional<HeaderInfo> expected;
    };
    // An array is read by position as name, comment and custom_info. The name is required, so []
    // fails, and a fourth element is refused; a missing comment is empty and a missing custom_info
    // absent. Any JSON value given as custom_info is kept as text, such as "true".
    const std::vector<Case> cases = {
        {R"({"name":"n","comment":"c","custom_info":[1,"x"]})", HeaderInfo{"n", "c", R"([1,"x"])"}},
        {R"({"rolname":"n","skip":{"a":1}})", HeaderInfo{"n", "", std::nullopt}},
        {R"(["n"])", HeaderInfo{"n", "", std::nullopt}},
        {R"(["n","c",true])", HeaderInfo{"n", "c", "true"}},
        {R"([])", std::nullopt},
        {R"(["n","c",null,4])", std::nullopt},
        {R"({"name":"a","name":"b"})", std::nullopt},
        {R"(5)", std::nullopt},
    };
    for (const Case& c : cases) {
        auto info = read_info(c.text);
        if (c.expected) {
            // The assertion stops the test before a failed result is dereferenced below.
            ASSERT_TRUE(info) << c.text << ": " << info.error().text;
            EXPECT_EQ(*info, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(info) << c.text;
        }
    }
}

TEST(NodeHeaderEdit, SettersWorkOnTheEditCopyAndRevertRestores) {
    NodeHeader h({1, 0, 0, NodeType::Group}, "A", "old", net::make_address(), std::make_shared<agent::Agent>());
    EXPECT_EQ(h.space_chunk.name, "A");
    h.set_name("B");
    EXPECT_EQ(h.info.current().name, "B");
    // The stored record still holds "A", which is what the revert below goes back to.
    EXPECT_EQ(h.info.stored().name, "A");
    h.set_comment("new");
    EXPECT_EQ(h.info.current().name, "B") << "a second setter keeps the first edit";
    EXPECT_EQ(h.info.current().comment, "new");
    h.info.revert();
    EXPECT_EQ(h.info.current(), (HeaderInfo{"A", "old", std::nullopt}));
}

TEST(NodeHeaderEdit, DefaultHeadersHaveTheirOwnAgentAndCell) {
    NodeHeader a, b;
    EXPECT_EQ(a.node_id, NodeId{});
    // The handles themselves are compared: both cells hold the same default address, but a write
    // through one header must not show in the other.
    EXPECT_NE(a.agent, b.agent);
    EXPECT_NE(a.addr, b.addr);
    EXPECT_EQ(*a.addr, net::SocketAddress{});
    EXPECT_FALSE(a.init);
    EXPECT_FALSE(a.opened);
}

TEST(NodeHeaderChildren, RemoveChildTakesEveryMatchAndKeepsOrder) {
    NodeHeader h;
    // x and x2 differ in name but share the id {1, 0, 0, Table}; removal goes by the id, so both
    // leave in one call.
    auto x = leaf("x", 1), y = leaf("y", 2), x2 = leaf("x2", 1), z = leaf("z", 3);
    h.children = {x, y, x2, z};
    h.remove_child({1, 0, 0, NodeType::Table});
    ASSERT_EQ(h.children.size(), 2u);
    EXPECT_EQ(h.children[0], y);
    EXPECT_EQ(h.children[1], z);
    // An id that matches no child changes nothing.
    h.remove_child({9, 0, 0, NodeType::Table});
    EXPECT_EQ(h.children.size(), 2u);
}

TEST(NodeHeaderSpace, SumsChildrenDepthFirstOverOwnChunks) {
    NodeHeader h;
    h.space_chunk.children = {space::SpaceChunk{}, space::SpaceChunk{}};
    h.space_chunk.children[0].size = 5;
    h.space_chunk.children[1].size = 1;
    h.space_chunk.children[1].children_size = 2;  // a leaf chunk keeps what it was given
    auto a = leaf("a"), b = leaf("b");
    a->header_mut().space_chunk.size = 10;
    b->header_mut().space_chunk.size = 20;
    auto grandchild = leaf("g");
    grandchild->header_mut().space_chunk.size = 4;
    b->header_mut().children = {grandchild};
    h.children = {a, b};

    sum_space(h);
    // The pass also writes the totals of the nodes below: b gets 4 from its grandchild before it
    // counts as 20 + 4 for h.
    EXPECT_EQ(b->header().space_chunk.children_size, 4u);
    // h's own chunks give 5 + 0 and 1 + 2, a gives 10 and b gives 24, 42 in all.
    EXPECT_EQ(h.space_chunk.children_size, 5u + 3u + 10u + 24u);
    EXPECT_FALSE(h.space_chunk.dirty);
    // The totals are set anew, not added to what the first pass left.
    sum_space(h);
    EXPECT_EQ(h.space_chunk.children_size, 42u) << "summing again gives the same totals";
}

TEST(HeaderUpdateReply, ConfirmedRecordReplacesTheEdit) {
    NodeHeader h({3, 0, 0, NodeType::Host}, "old", "", net::make_address(), std::make_shared<agent::Agent>());
    h.set_name("typed");
    h.promise_update_info = answered(
        "node-tree-upd", http_reply(200, envelope(R"({"name":"typed","comment":"c","custom_info":{"os":"linux"}})")));
    int repaints = 0;
    // No error is returned, and the reply's record becomes the stored one, with the comment and
    // custom_info that were never typed here.
    EXPECT_FALSE(decode_reply_header_info(h, net::RepaintContext([&] { ++repaints; })));
    EXPECT_FALSE(h.info.is_editing());
    EXPECT_EQ(h.info.stored(), (HeaderInfo{"typed", "c", R"({"os":"linux"})"}));
    // The request is dropped once it is decoded, so the same reply is not applied again.
    EXPECT_FALSE(h.promise_update_info);
    EXPECT_EQ(repaints, 1);
}

TEST(HeaderUpdateReply, FailureKeepsTheEditAndEndsTheSessionOnACode) {
    // The capture has to exist before the decode, or the logged line would be missed.
    testing::LogCapture log("error");
    auto agent = std::make_shared<agent::Agent>();
    // Ticket and login flag start opposite to what is expected at the end, so the checks below
    // prove that the decode changed them.
    agent->ticket = "t";
    agent->login_open = false;
    NodeHeader h({3, 0, 0, NodeType::Host}, "old", "", net::make_address(), agent);
    h.set_name("typed");
    // The HTTP status is 200; it is the result_code of 2 in the body that makes this a failure.
    h.promise_update_info = answered("node-tree-upd", http_reply(200, R"({"result_code":2,"output":"denied"})"));
    auto error = decode_reply_header_info(h, {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "2: denied");
    // What the user typed stays in the edit copy after the refusal.
    EXPECT_EQ(h.info.current().name, "typed");
    EXPECT_TRUE(agent->ticket.empty());
    EXPECT_TRUE(agent->login_open);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "velk::agent velk::tree::node::HeaderInfo: parse error: 2: denied");
}

}  // namespace
}  // namespace velk::tree
