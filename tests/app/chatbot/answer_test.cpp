#include "app/chatbot/answer.h"

#include <gtest/gtest.h>

namespace velk::app::chatbot {
namespace {

std::string record(std::string_view content) {
    return "data: {\"id\":\"x\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + std::string(content) +
           "\"}}]}\n\n";
}

std::vector<std::string> read_all(const std::vector<std::string>& pieces) {
    std::string carry;
    std::vector<std::string> out;
    for (const auto& p : pieces)
        for (auto& f : read_body_piece(carry, p, false)) out.push_back(std::move(f));
    for (auto& f : read_body_piece(carry, {}, true)) out.push_back(std::move(f));
    return out;
}

TEST(ChatAnswer, ReadsOnlyRecordsWithStringContent) {
    struct Case {
        std::string_view text;
        std::optional<std::vector<std::string>> fragments;
    } cases[] = {
        {R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", {{"a", "b"}}},
        {R"([[{"delta":{"content":"a"}}]])", {{"a"}}},  // the one-element array form
        {R"({"choices":[],"other":1})", {std::vector<std::string>{}}},
        {R"({"choices":[{"delta":{}}]})", std::nullopt},
        {R"({"choices":[{"delta":{"content":null}}]})", std::nullopt},
        {R"({"choices":[{"delta":{"content":5}}]})", std::nullopt},
        {R"({"choices":[{"delta":{"content":"a"}}]} x)", std::nullopt},
        {"[DONE]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto answer = parse_chat_answer(c.text);
        ASSERT_EQ(answer.has_value(), c.fragments.has_value()) << c.text;
        if (answer) {
            EXPECT_EQ(answer->fragments, *c.fragments) << c.text;
        }
    }
}

TEST(ChatAnswer, SameRecordsWhetherInOnePieceOrSplitAtAnyByte) {
    // Two records, the end marker, and a multi-byte character to cut through.
    const std::string body = record("Hé") + record(" there") + "data: [DONE]\n\n";
    const std::vector<std::string> whole = read_all({body});
    ASSERT_EQ(whole, (std::vector<std::string>{"Hé", " there"}));
    for (std::size_t cut = 0; cut <= body.size(); ++cut)
        EXPECT_EQ(read_all({body.substr(0, cut), body.substr(cut)}), whole) << "cut at " << cut;
    std::vector<std::string> bytes;
    for (char c : body) bytes.emplace_back(1, c);
    EXPECT_EQ(read_all(bytes), whole);
}

TEST(ChatAnswer, RecordsComeOutAsSoonAsTheyAreWholeAndBadOnesAreSkipped) {
    std::string carry;
    EXPECT_EQ(read_body_piece(carry, record("a"), false), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(carry.empty());
    // A choice without content is skipped, the next record is read.
    EXPECT_EQ(read_body_piece(carry, "data: {\"choices\":[{\"delta\":{}}]}\n\n" + record("b"), false),
              (std::vector<std::string>{"b"}));
    // Bytes that are not UTF-8 spoil only their own record.
    EXPECT_EQ(read_body_piece(carry, "data: {\"choices\":[{\"delta\":{\"content\":\"\xff\"}}]}\n\n" + record("c"), false),
              (std::vector<std::string>{"c"}));
    // A plain JSON body of a service that does not stream reads as nothing.
    bool read = false;
    std::string plain;
    EXPECT_TRUE(read_body_piece(plain, R"({"choices":[{"message":{"content":"hi"}}]})", true, &read).empty());
    EXPECT_FALSE(read);
    EXPECT_TRUE(plain.empty());
}

agent::ChatExchange build(const std::vector<std::string>& fragments) {
    agent::ChatExchange e;
    for (const auto& f : fragments) add_fragment(e, f);
    return e;
}

std::vector<std::pair<bool, std::string>> segments(const agent::ChatExchange& e) {
    std::vector<std::pair<bool, std::string>> out;
    for (const auto& s : e.answer) out.emplace_back(s.is_code, s.text);
    return out;
}

TEST(ChatAnswer, FencesSetSqlBlocksApart) {
    using S = std::vector<std::pair<bool, std::string>>;
    EXPECT_EQ(segments(build({"Here:", "\n", "```", "sql", "\nSELECT 1;\n", "```", " Done"})),
              (S{{false, "Here:\n"}, {true, "SELECT 1;"}, {false, "\n Done"}}));
    // A fence with another language never opens a block.
    EXPECT_EQ(segments(build({"x ", "```python\n", "print()", "```"})), (S{{false, "x ```python\nprint()```"}}));
    // Leading blanks of the first fragment go; a fence followed by more text
    // in the same fragment does not take effect.
    EXPECT_EQ(segments(build({"  a", "```sql x"})), (S{{false, "a```sql x"}}));
    EXPECT_EQ(segments(build({"a", "```sql```sql"})), (S{{false, "a"}, {true, ""}}));
    // The first fragment only starts the text: a fence in it is not tested yet.
    EXPECT_EQ(segments(build({"```sql", "SELECT 2", "```"})), (S{{false, "```sqlSELECT 2```"}}));
    EXPECT_EQ(segments(build({"a", "```sql", "SELECT 2", "```"})), (S{{false, "a"}, {true, "SELECT 2"}, {false, "\n"}}));
}

}  // namespace
}  // namespace velk::app::chatbot
