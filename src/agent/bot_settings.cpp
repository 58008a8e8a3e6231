/*
 * Formats the chat settings as one line of text; an empty key prints as "" and a set one as ***.
 */
#include "agent/bot_settings.h"

#include <fmt/format.h>

namespace velk::agent {

std::string BotSettings::debug_string() const {
    return fmt::format("BotSettings {{ url: {:?}, key: {}, model: {:?}, prompt: {:?}, max_tokens: {}, temperature: {} }}",
                       url, key.empty() ? "\"\"" : "***", model, prompt, max_tokens, temperature);
}

}  // namespace velk::agent
