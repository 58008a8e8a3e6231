#pragma once
// The assistant chat's settings, also the [chatbot] table of the settings
// file. The key is a secret: it never goes to a log or a debug form.
#include <cstdint>
#include <string>

namespace velk::agent {

struct BotSettings {
    std::string url;
    std::string key;
    std::string model;
    std::string prompt;
    std::uint64_t max_tokens = 1000;
    float temperature = 1.2f;

    std::string debug_string() const;  // the key shows as "***" when set
};

}  // namespace velk::agent
