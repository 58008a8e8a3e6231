/*
 * Fills a backup panel by hand instead of loading it, so a test can draw the backups section and
 * press its items straight away. Frames go through one draw closure, and item and popup ids are
 * hashed from the window name that closure opens. Requests caused by a press reach the local test
 * agent, whose recorded bodies the helpers search, polling for at most five seconds.
 */
#pragma once
// The backup tab's backups section on the test agent, drawn in a headless
// window: ticket "T", backups "/backups", two backups listed and the older
// one selected.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "tree/instance/backup/backup_panel.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <algorithm>
#include <atomic>
#include <thread>

namespace velk::tree::instance::backup::testing {

inline constexpr std::string_view kSelected = "20261215T031228";
inline constexpr std::string_view kOther = "20261215T120005";
inline constexpr std::string_view kWindow = "##backups";

struct BackupSection : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    BackupPanel panel;
    test::GuiHarness gui;
    const info_rows::Language* lang = &info_rows::english();
    // Reads `panel` and `lang` when called, so a test that points `lang` at another language sees
    // it from the next frame on.
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1400, 800});
        ui::Window w(kWindow.data(), nullptr, ImGuiWindowFlags_NoSavedSettings);
        backup_restore_view(panel, *lang);
    };

    BackupSection() {
        agent->port = server.port();
        agent->ticket = "T";
        agent->login_open = false;
        panel.agent = agent;
        panel.addr = net::make_address("127.0.0.1", 5432);
        panel.backups_dir = "/backups";
        BackupFile older, newer;
        older.identifier = std::string(kSelected);
        newer.identifier = std::string(kOther);
        newer.parent = std::string(kSelected);
        panel.backups = {older, newer};
        panel.selected_backup = std::string(kSelected);
        server.on_preset("backup-list", {200, "OK", tree::testing::envelope("[]")});
    }
    // The body runs before the members are destroyed, so the agent stops answering while the panel
    // and its handle still exist.
    ~BackupSection() override { server.stop(); }

    static ImGuiID id(std::string_view key) { return test::GuiHarness::id_in(kWindow, {key}); }
    // ImGui names a plain popup's window after the popup's id in eight hex digits, so the name
    // follows from the key hashed in the section's window.
    static std::string popup_name(std::string_view popup_key) {
        return fmt::format("##Popup_{:08x}", id(popup_key));
    }
    static ImGuiID popup_item(std::string_view popup_key, std::string_view key) {
        return test::GuiHarness::id_in(popup_name(popup_key), {key});
    }
    // ImGui keeps a window's record after the popup closes, so finding the window is not enough;
    // `Active` tells whether it was drawn in the latest frame.
    static bool popup_open(std::string_view popup_key) {
        ImGuiWindow* w = test::GuiHarness::window(popup_name(popup_key));
        return w && w->Active;
    }
    void press(ImGuiID item) { gui.activate(item, draw); }
    std::string drawn_text() {
        std::string out;
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1400, 800});
            ui::Window w(kWindow.data(), nullptr, ImGuiWindowFlags_NoSavedSettings);
            out = test::capture_text([&] { backup_restore_view(panel, *lang); });
        });
        return out;
    }

    std::vector<std::string> bodies(std::string_view preset) {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.preset == preset) out.push_back(r.body);
        return out;
    }
    // Frames, as the tab draws them, until `done` (bounded).
    bool frames_until(const std::function<bool()>& done) {
        // `done` is checked before the first frame, so a condition that already holds draws
        // nothing.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            gui.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Waits until the agent has answered `count` requests of `preset`.
    bool wait_for(std::string_view preset, std::size_t count) {
        // Polls the recorded requests without drawing, unlike `frames_until`, so the panel's
        // drawing code does not run in the meantime.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (bodies(preset).size() < count)
            if (std::chrono::steady_clock::now() > until) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
};

// Escapes newlines and double quotes and passes other characters through, so the text must hold no
// backslashes or other control characters. For example, a"b becomes "a\"b".
inline std::string string_json(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

}  // namespace velk::tree::instance::backup::testing
