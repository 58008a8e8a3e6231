/*
 * These tests pin down the JSON forms of a node id, its sort order and the name and glyph tables
 * of the node kinds. There are two readers of a kind: the one inside NodeId::from_value takes a
 * name or a map with a single null value, while node_type_from_header_value also takes a position
 * or an empty object as that value. Kinds are numbered from 0 to 21, and names, positions and
 * ordering all rest on that numbering.
 */
#include "tree/node_id.h"

#include "json/reader.h"

#include "ui/glyphs.h"

#include <gtest/gtest.h>

#include <set>

namespace velk::tree {
namespace {

json::Result<NodeId> read_id(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error());
    return NodeId::from_value(doc->root());
}

TEST(NodeId, WritesCompactJsonInFixedKeyOrder) {
    EXPECT_EQ((NodeId{5, 0, 7, NodeType::Trigger}.to_json()), R"({"oid":5,"parent_oid":0,"instance_oid":7,"ty":"trigger"})");
    // Default fields are written out too; none is left out for being 0 or unknown.
    EXPECT_EQ(NodeId{}.to_json(), R"({"oid":0,"parent_oid":0,"instance_oid":0,"ty":"unknown"})");
    // The largest oid is written as a plain number with all its digits.
    EXPECT_EQ((NodeId{UINT64_MAX, 1, 2, NodeType::MaterializedView}.to_json()),
              R"({"oid":18446744073709551615,"parent_oid":1,"instance_oid":2,"ty":"materializedview"})");
}

TEST(NodeId, ReadsObjectsAndArraysStrictly) {
    struct Case {
        std::string_view json;
        std::optional<NodeId> id;  // absent: an error is expected
        std::string_view error_part = "";
    };
    // In an object the keys may come in any order, unknown ones are skipped and missing ones keep
    // their defaults. An array fills the fields from the front, so [4, 2] sets oid and parent_oid,
    // and a fifth element is an error. Kind names are case-sensitive: "host" is read, "Host" is
    // not.
    const Case cases[] = {
        {R"({"oid":12,"parent_oid":3,"instance_oid":0,"ty":"host"})", NodeId{12, 3, 0, NodeType::Host}},
        {R"({"ty":"group","instance_oid":9,"oid":1})", NodeId{1, 0, 9, NodeType::Group}},
        {R"({"oid":1,"extra":true})", NodeId{1, 0, 0, NodeType::Unknown}},
        {R"({"ty":"host","oid":"x"})", std::nullopt, "invalid type: string \"x\", expected u64"},
        {R"({"oid":1,"oid":2})", std::nullopt, "duplicate field `oid`"},
        {R"({"oid":-1})", std::nullopt, "expected u64"},
        {R"({"oid":1.5})", std::nullopt, "expected u64"},
        {R"([4, 2])", NodeId{4, 2, 0, NodeType::Unknown}},
        {R"([])", NodeId{}},
        {R"([1, 2, 3, "role"])", NodeId{1, 2, 3, NodeType::Role}},
        {R"([1, 2, 3, "role", 5])", std::nullopt, "invalid length 5"},
        {R"("host")", std::nullopt, "expected struct NodeId"},
        {R"({"ty":"Host"})", std::nullopt, "unknown variant `Host`, expected one of `unknown`, `root`, `group`"},
        {R"({"ty":{"host":null}})", NodeId{0, 0, 0, NodeType::Host}},
        {R"({"ty":{"host":null,"group":null}})", std::nullopt, "single key"},
        {R"({"ty":{"host":{}}})", std::nullopt, "unit variant"},
        {R"({"ty":3})", std::nullopt, "expected string or map"},
    };
    for (const auto& c : cases) {
        auto r = read_id(c.json);
        if (c.id) {
            ASSERT_TRUE(r) << c.json << ": " << r.error().text;
            EXPECT_EQ(*r, *c.id) << c.json;
        } else {
            ASSERT_FALSE(r) << c.json;
            // Only a part of the message is looked for, so the text around it may differ.
            EXPECT_NE(r.error().text.find(c.error_part), std::string::npos) << c.json << ": " << r.error().text;
        }
    }
    // The unknown-name error lists all 22 names in position order.
    auto r = read_id(R"({"ty":"Host"})");
    EXPECT_NE(r.error().text.find("`foreignkey`, `trigger`"), std::string::npos);
}

TEST(NodeId, HeaderFormAlsoTakesPositionsAndEmptyObjects) {
    const auto kind = [](std::string_view text) {
        // The parse is not checked here, so each text passed in must be valid JSON.
        auto doc = json::Document::parse(text);
        return node_type_from_header_value(doc->root());
    };
    // 21 is the last valid position and 22 the first one refused.
    EXPECT_EQ(*kind("21"), NodeType::Trigger);
    EXPECT_EQ(*kind("0"), NodeType::Unknown);
    EXPECT_EQ(*kind(R"({"schema":{}})"), NodeType::Schema);
    EXPECT_EQ(*kind(R"({"schema":null})"), NodeType::Schema);
    EXPECT_EQ(kind("22").error().text, "invalid value: integer `22`, expected variant index 0 <= i < 22");
    EXPECT_FALSE(kind("-1"));
    // A number with a fraction part is no position, even when its value is whole.
    EXPECT_FALSE(kind("1.0"));
}

TEST(NodeId, OrdersFieldByField) {
    // The oid decides first: 1 sorts before 2 although every later field is larger.
    EXPECT_LT((NodeId{1, 9, 9, NodeType::Trigger}), (NodeId{2, 0, 0, NodeType::Unknown}));
    EXPECT_LT((NodeId{1, 0, 0, NodeType::Group}), (NodeId{1, 0, 0, NodeType::Host}));
    // parent_oid comes before instance_oid, so 0 < 1 settles it despite 5 > 0.
    EXPECT_LT((NodeId{1, 0, 5, NodeType::Trigger}), (NodeId{1, 1, 0, NodeType::Unknown}));
    // Oids compare unsigned; as a signed number UINT64_MAX would be -1 and sort first.
    EXPECT_LT((NodeId{1, 0, 0, NodeType::Host}), (NodeId{UINT64_MAX, 0, 0, NodeType::Unknown}));
    std::set<NodeId> index{{2, 0, 0, NodeType::Host}, {1, 0, 0, NodeType::Host}, {1, 0, 0, NodeType::Group}};
    // Two ids share oid 1, and the kind breaks the tie: Group lies before Host.
    EXPECT_EQ(index.begin()->ty, NodeType::Group);
    EXPECT_EQ(index.size(), 3u);
}

TEST(NodeType, TablesCoverAllKindsWithThreeByteGlyphs) {
    ASSERT_EQ(node_type_names().size(), 22u);
    EXPECT_EQ(node_type_name(NodeType::ForeignKey), "foreignkey");
    EXPECT_EQ(node_type_code_point(NodeType::Host), 0xE562u);
    for (std::size_t i = 0; i < kNodeTypeCount; ++i) {
        const auto ty = static_cast<NodeType>(i);
        const std::string_view glyph = node_type_glyph(ty);
        // Three bytes is the UTF-8 length of the code points from U+0800 to U+FFFF.
        ASSERT_EQ(glyph.size(), 3u);
        // The pictogram of the embedded font, not the design code point itself.
        EXPECT_EQ(glyph, ui::glyph_utf8(node_type_code_point(ty)));
        EXPECT_NE(ui::glyph(node_type_code_point(ty)), node_type_code_point(ty));
        // Only the kinds at positions 0 to 5 have a text key equal to their name; from 6 on the
        // key is "unknown".
        EXPECT_EQ(text_key(ty), i < 6 ? node_type_name(ty) : "unknown");
    }
}

}  // namespace
}  // namespace velk::tree
