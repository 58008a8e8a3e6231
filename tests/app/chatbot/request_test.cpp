#include "app/chatbot/request.h"

#include <gtest/gtest.h>

#include <limits>

namespace velk::app::chatbot {
namespace {

TEST(ChatRequestBody, IsThePrettyBodyWithTheShortestTemperature) {
    agent::BotSettings settings;
    settings.model = "m\"1";
    settings.prompt = "Be brief";
    settings.max_tokens = 7;
    const agent::FedSchema schema{"public", "t(a int)"};
    EXPECT_EQ(write_chat_request(question_request(settings, schema, "  q ")),
              "{\n"
              "  \"model\": \"m\\\"1\",\n"
              "  \"messages\": [\n"
              "    {\n"
              "      \"role\": \"system\",\n"
              "      \"content\": \"Be brief\"\n"
              "    },\n"
              "    {\n"
              "      \"role\": \"user\",\n"
              "      \"content\": \"Database Schema: t(a int). \\n Request:   q \"\n"
              "    }\n"
              "  ],\n"
              "  \"stream\": true,\n"
              "  \"temperature\": 1.2\n"
              "}");
    settings.prompt.clear();
    settings.temperature = 0.1f;
    EXPECT_EQ(write_chat_request(question_request(settings, std::nullopt, "q")),
              "{\n  \"model\": \"m\\\"1\",\n  \"messages\": [\n    {\n      \"role\": \"user\",\n"
              "      \"content\": \"q\"\n    }\n  ],\n  \"stream\": true,\n  \"temperature\": 0.1\n}");
    settings.temperature = std::numeric_limits<float>::quiet_NaN();
    settings.prompt = "ignored by the greeting";
    const std::string greeting = write_chat_request(greeting_request(settings, "Hi!"));
    EXPECT_NE(greeting.find("\"temperature\": null"), std::string::npos);
    EXPECT_EQ(greeting.find("ignored"), std::string::npos);
    EXPECT_NE(greeting.find("\"content\": \"Hi!\""), std::string::npos);
}

TEST(ChatRequestBody, GoesToTheUrlAsStoredWithItsTwoHeaders) {
    agent::BotSettings settings;
    settings.url = "https://api.example/v1/chat?x=1";
    const net::HttpRequest empty_key = http_request(settings, "{}");
    EXPECT_EQ(empty_key.url, settings.url);
    EXPECT_EQ(empty_key.headers, (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer "}));
}

TEST(ChatRequestBody, LoggedUrlLosesUserInfoAndQuery) {
    EXPECT_EQ(url_for_log("https://user:secret@api.example:8443/v1/chat?key=abc#f"), "https://api.example:8443/v1/chat");
    EXPECT_EQ(url_for_log("http://127.0.0.1:9/chat"), "http://127.0.0.1:9/chat");
    EXPECT_EQ(url_for_log("host?key=1"), "host");
    EXPECT_EQ(url_for_log(""), "");
}

}  // namespace
}  // namespace velk::app::chatbot
