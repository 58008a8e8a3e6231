// The settings file: the bytes as a TOML file, loaded into an Agent.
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
    std::filesystem::remove(g_path);
    return 0;
}
