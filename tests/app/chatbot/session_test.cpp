#include "app/chatbot/session.h"

#include "support/log_capture.h"
#include "support/repaint_counter.h"
#include "support/test_agent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velk::app::chatbot {
namespace {

using namespace std::chrono_literals;

std::string record(std::string_view content) {
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(content) + "\"}}]}\n\n";
}

// Runs channel steps, as frames would, until the stream is over (bounded).
void drain(agent::ChatState& chat, const net::RepaintContext& repaint) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        channel_step(chat, repaint);
        if (chat.finished()) {
            // Events queued before the end still come, one per step.
            for (int i = 0; i < 10000; ++i) channel_step(chat, repaint);
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

std::vector<std::pair<bool, std::string>> segments(const agent::ChatExchange& e) {
    std::vector<std::pair<bool, std::string>> out;
    for (const auto& s : e.answer) out.emplace_back(s.is_code, s.text);
    return out;
}

struct ChatSession : ::testing::Test {
    test::TestAgent agent;
    test::RepaintCounter repaints;
    agent::ChatState chat;
    void SetUp() override {
        chat.settings.url = agent.base_url() + "/v1/chat?key=q";
        chat.settings.key = "sk-secret";
        chat.settings.model = "m";
    }
};

TEST_F(ChatSession, GreetingOnceThenAStreamedAnswerCutAnywhere) {
    const std::string body = record("Here:") + record("\\n") + record("```") + record("sql") +
                             record("\\nSELECT 1;\\n") + record("```") + record(" Done") + "data: [DONE]\n\n";
    std::vector<test::BodyPiece> pieces;
    for (std::size_t i = 0; i < body.size(); i += 7) pieces.push_back({body.substr(i, 7), 0ms});
    agent.on_stream("POST", "/v1/chat", {200, "OK", "text/event-stream", pieces});
    test::LogCapture log;
    greeting_step(net::Client::shared(), repaints.context(), chat, "Hi!");
    greeting_step(net::Client::shared(), repaints.context(), chat, "Hi!");
    ASSERT_EQ(chat.history.size(), 1u);
    drain(chat, repaints.context());
    ASSERT_TRUE(agent.wait_for_requests(1));
    const auto reqs = agent.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/v1/chat?key=q");
    EXPECT_EQ(reqs[0].body, write_chat_request(greeting_request(chat.settings, "Hi!")));
    std::vector<std::string> names;
    for (const auto& [name, value] : reqs[0].headers)
        if (name != "Host" && name != "Content-Length") names.push_back(name + ": " + value);
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer sk-secret"}));
    EXPECT_EQ(segments(chat.history[0]),
              (std::vector<std::pair<bool, std::string>>{{false, "Here:\n"}, {true, "SELECT 1;"}, {false, "\n Done"}}));
    EXPECT_TRUE(chat.finished());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("key=q"), std::string::npos) << line;
    }
}

TEST_F(ChatSession, UnauthorizedFailuresAndNonStreamingBodiesEndTheAnswer) {
    agent.on_stream("POST", "/v1/chat", {401, "Unauthorized", "application/json", {{"{\"error\":{}}", 0ms}}});
    chat.input = "  q ";
    ASSERT_TRUE(submit_question(net::Client::shared(), repaints.context(), chat));
    EXPECT_EQ(chat.history.back().question, "q");
    EXPECT_TRUE(chat.input.empty());
    drain(chat, repaints.context());
    EXPECT_EQ(segments(chat.history.back()), (std::vector<std::pair<bool, std::string>>{{false, "Unauthorized"}}));

    agent.on_stream("POST", "/v1/chat", {200, "OK", "application/json", {{R"({"choices":[{"message":{}}]})", 0ms}}});
    chat.input = "again";
    ASSERT_TRUE(submit_question(net::Client::shared(), repaints.context(), chat));
    drain(chat, repaints.context());
    EXPECT_EQ(segments(chat.history.back()), (std::vector<std::pair<bool, std::string>>{{false, "(no answer)"}}));

    chat.settings.url = "http://127.0.0.1:1/v1/chat";
    chat.input = "third";
    ASSERT_TRUE(submit_question(net::Client::shared(), repaints.context(), chat));
    drain(chat, repaints.context());
    ASSERT_EQ(chat.history.back().answer.size(), 1u);
    EXPECT_NE(chat.history.back().answer[0].text.find("127.0.0.1"), std::string::npos);

    chat.input = " \n ";
    EXPECT_FALSE(submit_question(net::Client::shared(), repaints.context(), chat));
    EXPECT_EQ(chat.input, " \n ");
}

TEST_F(ChatSession, StopAndANewQuestionEndTheOlderStream) {
    agent.on_stream("POST", "/v1/chat",
                    {200, "OK", "text/event-stream", {{record("first"), 0ms}, {record(" late"), 1500ms}}});
    chat.input = "one";
    submit_question(net::Client::shared(), repaints.context(), chat);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (chat.history.back().answer.empty() && std::chrono::steady_clock::now() < until) {
        channel_step(chat, repaints.context());
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(chat.finished());
    stop_stream(chat);
    EXPECT_TRUE(chat.finished());
    EXPECT_FALSE(chat.receiver);
    EXPECT_EQ(segments(chat.history.back()), (std::vector<std::pair<bool, std::string>>{{false, "first"}}));

    // The first stream's stop flag is not the second's.
    chat.input = "two";
    submit_question(net::Client::shared(), repaints.context(), chat);
    const net::StreamStop second = *chat.stream_stop;
    chat.input = "three";
    submit_question(net::Client::shared(), repaints.context(), chat);
    EXPECT_TRUE(second.stopped());
    EXPECT_FALSE(chat.finished());
}

}  // namespace
}  // namespace velk::app::chatbot
