// The settings file: the bytes as a TOML file, loaded into an Agent, and the
// chat window's "Load TOML" of the same file.
#include "fuzz_support.h"
#include "agent/agent.h"
#include "app/settings_file.h"
#include "text/utf8.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace velk;

namespace {
std::filesystem::path g_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    fuzz::offline();
    g_path = std::filesystem::temp_directory_path() / ("velk_settings_fuzz_" + std::to_string(::getpid()) + ".toml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::FILE* f = std::fopen(g_path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    agent::Agent agent;  // no repaint context: a loaded [agent] table starts no login
    auto error = app::load_config_file(agent, g_path);
    if (error) VELK_FUZZ_CHECK(!error->text.empty());
    // Whatever loaded is text the console can show and send.
    VELK_FUZZ_CHECK(text::is_valid_utf8(agent.host));
    VELK_FUZZ_CHECK(text::is_valid_utf8(agent.user));
    VELK_FUZZ_CHECK(text::is_valid_utf8(agent.password));
    VELK_FUZZ_CHECK(text::is_valid_utf8(agent.metrics_db));
    VELK_FUZZ_CHECK(!agent.login_request.has_value());

    // "Load TOML" reads [chatbot] by the same rules: when both loads read it,
    // they agree.
    auto chat = app::load_chatbot_file(g_path);
    if (!chat) {
        VELK_FUZZ_CHECK(!chat.error().text.empty());
    } else {
        for (const std::string* text : {&chat->url, &chat->key, &chat->model, &chat->prompt})
            VELK_FUZZ_CHECK(text::is_valid_utf8(*text));
        if (!error) {
            const agent::BotSettings& loaded = agent.chat.settings;
            VELK_FUZZ_CHECK(loaded.url == chat->url && loaded.key == chat->key && loaded.model == chat->model &&
                            loaded.prompt == chat->prompt && loaded.max_tokens == chat->max_tokens);
        }
    }
    std::filesystem::remove(g_path);
    return 0;
}
