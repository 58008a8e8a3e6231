/*
 * Turns chat settings and a typed text into the POST that opens an answer stream. A builder fills
 * a ChatRequest, write_chat_request makes JSON text of it, and http_request joins that text to the
 * URL and key from the settings. url_for_log stands apart: it cuts an endpoint down to what a log
 * line may show. The functions share no state.
 */
#include "app/chatbot/request.h"

#include "json/writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace velk::app::chatbot {

ChatRequest greeting_request(const agent::BotSettings& settings, std::string_view hi) {
    return {settings.model, {{"user", std::string(hi)}}, true, settings.temperature};
}

ChatRequest question_request(const agent::BotSettings& settings, const std::optional<agent::FedSchema>& schema,
                             std::string_view input) {
    ChatRequest request{settings.model, {}, true, settings.temperature};
    if (!settings.prompt.empty()) request.messages.push_back({"system", settings.prompt});
    if (schema)
        request.messages.push_back({"user", fmt::format("Database Schema: {}. \n Request: {}", schema->text, input)});
    else
        request.messages.push_back({"user", std::string(input)});
    return request;
}

std::string write_chat_request(const ChatRequest& request) {
    std::string out = "{\n  \"model\": ";
    json::append_quoted(out, request.model);
    out += ",\n  \"messages\": [";
    // The separator goes before each message, so no comma trails the last one; an empty list
    // closes on the same line as [].
    for (std::size_t i = 0; i < request.messages.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n      \"role\": ";
        json::append_quoted(out, request.messages[i].role);
        out += ",\n      \"content\": ";
        json::append_quoted(out, request.messages[i].content);
        out += "\n    }";
    }
    out += request.messages.empty() ? "]" : "\n  ]";
    out += ",\n  \"stream\": ";
    out += request.stream ? "true" : "false";
    out += ",\n  \"temperature\": ";
    // JSON has no NaN or infinity, and to_chars would write them as bare words that break the
    // body.
    if (!std::isfinite(request.temperature)) {
        out += "null";
    } else {
        // The shortest form of a float fits well within 32 characters; 1.2f gives 1.2.
        char buffer[32];
        // to_chars of a float gives the shortest text that reads back as it.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, request.temperature);
        out.append(buffer, r.ptr);
    }
    out += "\n}";
    return out;
}

net::HttpRequest http_request(const agent::BotSettings& settings, std::string body) {
    return {static_cast<std::uint8_t>(net::Method::Post), settings.url,
            {"Content-Type: application/json", "Authorization: Bearer " + settings.key}, std::move(body)};
}

std::string url_for_log(std::string_view url) {
    std::string_view scheme;
    if (const auto s = url.find("://"); s != std::string_view::npos) {
        scheme = url.substr(0, s + 3);
        url.remove_prefix(s + 3);
    }
    // Cutting at the first / ? or # keeps an @ in the path or query from passing for user info:
    // u:p@host:81/v1?k=1 becomes host:81/v1.
    std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    std::string_view path = url.substr(authority.size());
    path = path.substr(0, path.find_first_of("?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return fmt::format("{}{}{}", scheme, authority, path);
}

}  // namespace velk::app::chatbot
