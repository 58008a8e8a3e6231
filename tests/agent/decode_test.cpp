/*
 * Sends presets to a local test server and checks how their replies are decoded, then calls the
 * body decoder directly with fixed texts. A reply passes through `send_preset`, a wait for its
 * arrival and `poll_reply_text`, which may change the caller's text, the pending request, the
 * agent's session and the error log. The tests keep three outcomes apart: a refusal with a
 * non-zero code ends the session, an undecodable body only yields an error, and a transport
 * failure stays on the request.
 */
#include "agent/decode.h"

#include "json/reader.h"
#include "log/log.h"
#include "support/repaint_counter.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::agent {
namespace {

// Captures error records for the test's lifetime.
struct LogCapture {
    std::vector<std::string> lines;
    std::function<void(const log::Record&)> previous;
    LogCapture() {
        // The observer holds `this`, so a capture must stay at its address until the destructor
        // puts the previous observer back.
        previous = log::set_observer([this](const log::Record& r) {
            lines.push_back(std::string(r.target) + " | " + std::string(r.message));
        });
    }
    ~LogCapture() { log::set_observer(previous); }
};

struct DecodeFixture : ::testing::Test {
    test::TestAgent server;
    Agent agent;
    test::RepaintCounter repaints;
    // Built from `repaints`, which therefore has to be declared before it.
    net::RepaintContext repaint = repaints.context();
    LogCapture logs;

    // Starts as a signed-in session, with a ticket held and the login window closed, so that
    // ending the session visibly changes both.
    DecodeFixture() {
        agent.host = "127.0.0.1";
        agent.port = server.port();
        agent.ticket = "T";
        agent.login_open = false;
    }

    // Sends preset `name`, answered with `body`, and waits for the reply.
    std::optional<PendingRequest> arrived(const std::string& name, std::string body) {
        server.on_preset(name, {200, "OK", std::move(body)});
        std::optional<PendingRequest> field;
        agent.send_preset("127.0.0.1", PresetRequest{name, agent.conn_str()}, field);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_NE(test::wait_for_reply(*field), nullptr);
        return field;
    }
};

TEST_F(DecodeFixture, TextReplyMatrix) {
    struct Case {
        std::string_view what;
        std::string body;
        std::string error;  // "" = success
        std::vector<Message> messages;
        // Rows that give no text expect the caller's string to be left as it was.
        std::string text = "previous";
    };
    // The code must be a JSON integer in the signed 64-bit range: "0", 0.0 and
    // 9223372036854775808, one above the maximum, all count as no code. A non-zero code is a
    // refusal even when the output is missing or is an object, and its message is then empty, as
    // in "2: ". In the refusal with text, the decoded JSON string still has outer quotes and
    // backslash escapes, and these are undone before it becomes the message.
    const Case cases[] = {
        {"code 0 with a string", R"({"result_code":0,"output":"hello","extra":[1]})", "", {}, "hello"},
        {"non-zero code", R"({"result_code":3,"output":"\"no \\\"db\\\"\\nhere\""})", "3: no \"db\"\nhere",
         {{"no \"db\"\nhere", 3}}},
        {"negative code without output", R"({"result_code":-1})", "-1: ", {{"", -1}}},
        {"non-zero code with an object output", R"({"result_code":2,"output":{"m":1}})", "2: ", {{"", 2}}},
        {"code as a string", R"({"result_code":"0","output":"x"})", "No result code", {}},
        {"code as a fraction", R"({"result_code":0.0,"output":"x"})", "No result code", {}},
        {"code above the signed range", R"({"result_code":9223372036854775808,"output":"x"})", "No result code", {}},
        {"no code", R"({"output":"x"})", "No result code", {}},
        {"an array body", R"([0,"x"])", "No result code", {}},
        {"code 0 without output", R"({"result_code":0})", "missing field `output`", {}},
        {"code 0 with an object output", R"({"result_code":0,"output":{"a":1}})",
         "invalid type: map, expected a string", {}},
        {"not JSON", "Internal error", "", {}},  // the parser's own message, checked below
        {"not UTF-8", std::string("{\"result_code\":0,\"output\":\"\xff\"}"), "reply body is not valid UTF-8", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what));
        // A refusal in an earlier row empties the ticket and opens the login window, so both are
        // set again for each row.
        agent.ticket = "T";
        agent.login_open = false;
        agent.messages.clear();
        logs.lines.clear();
        // A fresh preset name per row (p0, p1 and so on) keeps each body tied to its own request.
        auto field = arrived("p" + std::to_string(n++), c.body);
        std::string text = "previous";
        // Read once the reply is in, so the check below asks for a further repaint.
        const int before = repaints;
        auto error = poll_reply_text(agent, repaint, field, text);

        EXPECT_FALSE(field) << "the request is dropped once its reply is taken";
        EXPECT_GT(repaints, before);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(agent.messages, c.messages);
        // The session ends exactly in the rows that append a message; a body that cannot be
        // decoded leaves ticket and window alone.
        const bool ends_session = !c.messages.empty();
        EXPECT_EQ(agent.ticket.empty(), ends_session);
        EXPECT_EQ(agent.login_open, ends_session);
        // Success is recognised by its label, because the non-JSON row has an empty `error` as
        // well; changing the label means changing this line.
        if (c.what == "code 0 with a string") {
            EXPECT_FALSE(error);
            EXPECT_TRUE(logs.lines.empty());
            continue;
        }
        ASSERT_TRUE(error);
        if (c.error.empty())
            EXPECT_FALSE(error->text.empty());
        else
            EXPECT_EQ(error->text, c.error);
        ASSERT_EQ(logs.lines.size(), 1u);
        EXPECT_EQ(logs.lines[0], "velk::agent | std::string: parse error: " + error->text);
    }
}

TEST_F(DecodeFixture, NothingHappensWhileNothingIsPendingOrArrived) {
    std::optional<PendingRequest> none;
    std::string text = "keep";
    EXPECT_FALSE(poll_reply_text(agent, repaint, none, text));

    test::FixtureReply slow{200, "OK", R"({"result_code":0,"output":"late"})"};
    // The gate holds the reply back, so the poll below meets a request that is sent but
    // unanswered.
    slow.gate = std::make_shared<test::ReplyGate>();
    server.on_preset("slow", slow);
    std::optional<PendingRequest> field;
    agent.send_preset("127.0.0.1", PresetRequest{"slow", agent.conn_str()}, field);
    // Makes sure the request has reached the server, so the poll does not merely run ahead of the
    // sending.
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_FALSE(poll_reply_text(agent, repaint, field, text));
    EXPECT_TRUE(field);
    EXPECT_EQ(text, "keep");
    slow.gate->open();
}

TEST_F(DecodeFixture, TransportErrorIsKeptOnTheRequestAndLoggedOnce) {
    test::FixtureReply hang_up;
    hang_up.close_without_reply = true;
    server.on_preset("gone", hang_up);
    std::optional<PendingRequest> field;
    agent.send_preset("127.0.0.1", PresetRequest{"gone", agent.conn_str()}, field);
    ASSERT_NE(test::wait_for_reply(*field), nullptr);
    std::string text = "keep";
    auto first = poll_reply_text(agent, repaint, field, text);
    // The second poll returns the error kept on the request instead of logging it again. Unlike a
    // decoding failure, this one leaves `field` set.
    auto second = poll_reply_text(agent, repaint, field, text);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->text, second->text);
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->error);
    EXPECT_EQ(*field->error, first->text);
    ASSERT_EQ(logs.lines.size(), 1u);
    EXPECT_EQ(logs.lines[0], "velk::agent | gone -> " + first->text);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(agent.ticket, "T");
    EXPECT_TRUE(agent.messages.empty());
}

TEST_F(DecodeFixture, TwoFailuresInOneFrameAppendInDecodeOrder) {
    auto a = arrived("a", R"({"result_code":7,"output":"first"})");
    auto b = arrived("b", R"({"result_code":8,"output":"second"})");
    std::string ta, tb;
    // Both replies have arrived by now, and `b` is polled first although it was sent last: message
    // order follows the polling calls, not the sending.
    poll_reply_text(agent, repaint, b, tb);
    poll_reply_text(agent, repaint, a, ta);
    EXPECT_EQ(agent.messages, (std::vector<Message>{{"second", 8}, {"first", 7}}));
}

TEST(DecodeBody, TypedOutputsAndTheOutputOnlyForm) {
    Agent agent;
    agent.ticket = "T";
    // The node id is read from its positional form, an array with the fields in order.
    auto ids = decode_body_as<tree::NodeId>(&agent, OnCode::EndSession,
                                            R"({"result_code":0,"output":[7,1,0,"host"]})", tree::NodeId::from_value);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (tree::NodeId{7, 1, 0, tree::NodeType::Host}));

    // The code is 0 and only the output is malformed, so even `EndSession` keeps the ticket.
    auto bad = decode_body_as<tree::NodeId>(&agent, OnCode::EndSession, R"({"result_code":0,"output":{"oid":-1}})",
                                            tree::NodeId::from_value);
    ASSERT_FALSE(bad);
    EXPECT_EQ(agent.ticket, "T");

    // The login and status form: the output alone, nothing on the Agent.
    auto failed = decode_body_as<std::string>(&agent, OnCode::OutputOnly, R"({"result_code":5,"output":"\"denied\""})",
                                              output_as_string);
    ASSERT_FALSE(failed);
    // The text is unescaped but has no "5: " in front, unlike the refusals in the reply matrix.
    EXPECT_EQ(failed.error().text, "denied");
    EXPECT_EQ(agent.ticket, "T");
    EXPECT_TRUE(agent.messages.empty());

    // A refusal without a message is never an error without a text.
    for (std::string_view body : {R"({"result_code":5})", R"({"result_code":-3,"output":""})",
                                  R"({"result_code":2,"output":"\"\""})", R"({"result_code":4,"output":7})"}) {
        // This form leaves the agent alone, so a null one is accepted. The four bodies have no
        // output, an empty one, one that unescapes to nothing, and a number; each must still
        // produce some text.
        auto quiet = decode_body_as<std::string>(nullptr, OnCode::OutputOnly, body, output_as_string);
        ASSERT_FALSE(quiet) << body;
        EXPECT_FALSE(quiet.error().text.empty()) << body;
    }
}

}  // namespace
}  // namespace velk::agent
