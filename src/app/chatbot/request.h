#pragma once
// The chat-completion request: its messages, its exact pretty JSON body and
// the HTTP request that carries it. Plain model code, any thread.
#include "agent/chat_state.h"
#include "net/client.h"

#include <string>
#include <string_view>
#include <vector>

namespace velk::app::chatbot {

struct ChatMessage {
    std::string role;  // "system" or "user"
    std::string content;
};

struct ChatRequest {
    std::string model;
    std::vector<ChatMessage> messages;
    bool stream = true;
    float temperature = 1.2f;
};

// The greeting: one user message with `hi`, no system prompt, no schema.
ChatRequest greeting_request(const agent::BotSettings& settings, std::string_view hi);

// A question: the system prompt first when it is not empty, then the user
// message with `input` as typed (after the fed schema, when there is one).
ChatRequest question_request(const agent::BotSettings& settings, const std::optional<agent::FedSchema>& schema,
                             std::string_view input);

// Two-space indented JSON, ": " between key and value; the temperature in
// the shortest form that reads back as the same float (null when not finite).
std::string write_chat_request(const ChatRequest& request);

// The POST to the endpoint as stored, with exactly its two headers.
net::HttpRequest http_request(const agent::BotSettings& settings, std::string body);

// The URL for logs: scheme, host, port and path, without user info, query
// or fragment (they may hold a key).
std::string url_for_log(std::string_view url);

}  // namespace velk::app::chatbot
