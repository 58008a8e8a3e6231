#pragma once
// Starts the App the way the program starts: its first frame reads the
// settings file that VELK_CONFIG_PATH names. The file holds `toml`; file and
// variable are gone again when this returns.
#include "app/app.h"
#include "support/gui_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velk::test {

inline void first_frame_with_settings(GuiHarness& gui, app::App& app, const net::RepaintContext& repaint,
                                      const std::string& toml) {
    const auto file =
        std::filesystem::temp_directory_path() / ("velk_settings_" + std::to_string(::getpid()) + ".toml");
    std::ofstream(file) << toml;
    ::setenv("VELK_CONFIG_PATH", file.c_str(), 1);
    gui.frame([&] { app.update(repaint); });
    ::unsetenv("VELK_CONFIG_PATH");
    std::filesystem::remove(file);
}

}  // namespace velk::test
