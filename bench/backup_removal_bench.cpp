// The backups section with a 100,000-line "dir-make-list" listing in the
// restore confirmation, and a 1,600-line removal output: the frame in which
// each reply is taken, and the idle frames after it, whose cost must not
// grow with the text (it is tokenised once, when it arrives).
#include "info_rows/language.h"
#include "net/oneshot.h"
#include "support/gui_harness.h"
#include "tree/instance/backup/operations.h"
#include "ui/code_view.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace {

using namespace velk::tree::instance::backup;

// "ls -la" of a directory with `lines` entries, as one JSON string.
std::string listing_reply(int lines) {
    std::string out = R"({"result_code":0,"output":"total )" + std::to_string(lines * 8) + R"(\n)";
    out.reserve(static_cast<std::size_t>(lines) * 72 + 64);
    for (int i = 0; i < lines; ++i)
        out += fmt::format(R"(-rw------- 1 kvb kvb {:>8} Dec 15 03:{:02} base/16384/{}\n)", 8192 * (i % 131), i % 60,
                           24576 + i);
    out += R"("})";
    return out;
}

// A removal that names every segment it purges.
std::string removal_reply(int lines) {
    std::string out = R"({"result_code":0,"output":")";
    for (int i = 0; i < lines; ++i)
        out += fmt::format(R"(INFO: Delete: 00000001000000{:02X}000000{:02X} WAL segment of backup 20261114T0300{:02}\n)",
                           i / 256, i % 256, i % 60);
    out += R"("})";
    return out;
}

velk::agent::PendingRequest answered(std::string name, const std::string& body) {
    velk::net::HttpReply http;
    http.response = velk::net::Response{200, "OK", body};
    http.text = body;
    auto [sender, receiver] = velk::net::make_slot<velk::net::Reply>();
    sender.send(velk::net::Reply(std::move(http)));
    return velk::agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

std::unique_ptr<BackupPanel> fresh_panel() {
    // Port 0: the list read again after a removal is refused at once, locally.
    auto panel = std::make_unique<BackupPanel>();
    panel->agent = std::make_shared<velk::agent::Agent>();
    panel->addr = velk::net::make_address("127.0.0.1", 5432);
    panel->backups_dir = "/backups";
    BackupFile a, b;
    a.identifier = "20261215T031228";
    b.identifier = "20261215T120005";
    panel->backups = {a, b};
    panel->selected_backup = a.identifier;
    panel->target_dir = "/var/lib/kvb/15/restore";
    panel->restore_snapshot = take_restore_snapshot(*panel);
    return panel;
}

// The section, and under it a stand-in of the tab's log view: a code view
// that copies the log text only when a new one came.
struct Drawn {
    velk::ui::CodeView log{velk::text::CodeLanguage::Log};
    std::uint64_t seen = 0;
    void frame(BackupPanel& panel) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1280, 800});
        velk::ui::Window w("bench", nullptr, ImGuiWindowFlags_NoSavedSettings);
        backup_restore_view(panel, velk::info_rows::english());
        if (seen != panel.log_output_generation()) {
            log.set_text(panel.log_output());
            seen = panel.log_output_generation();
        }
        velk::ui::CodeViewOptions options;
        options.line_numbers = false;
        options.stick_to_bottom = true;
        velk::ui::show_code_view("log", log, options);
    }
};

void BM_DirListingTaken100kLines(benchmark::State& state) {
    const std::string body = listing_reply(100000);
    velk::test::GuiHarness gui;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = fresh_panel();
        panel->dir_request = answered("dir-make-list", body);
        Drawn drawn;
        state.ResumeTiming();
        gui.frame([&] { drawn.frame(*panel); });
        if (!panel->confirm_open || panel->dir_view.doc.line_count() < 100000) state.SkipWithError("not taken");
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DirListingTaken100kLines)->Unit(benchmark::kMillisecond);

void BM_ConfirmationIdleFrame100kLines(benchmark::State& state) {
    velk::test::GuiHarness gui;
    auto panel = fresh_panel();
    panel->dir_request = answered("dir-make-list", listing_reply(100000));
    Drawn drawn;
    gui.frames(3, [&] { drawn.frame(*panel); });
    const std::uint64_t generation = panel->dir_view.doc.generation();
    if (!panel->confirm_open) {
        state.SkipWithError("no confirmation");
        return;
    }
    for (auto _ : state) gui.frame([&] { drawn.frame(*panel); });
    if (panel->dir_view.doc.generation() != generation) state.SkipWithError("the listing was set again");
}
BENCHMARK(BM_ConfirmationIdleFrame100kLines)->Unit(benchmark::kMicrosecond);

void BM_RemovalTaken1600Lines(benchmark::State& state) {
    const std::string body = removal_reply(1600);
    velk::test::GuiHarness gui;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = fresh_panel();
        panel->remove_request = answered("backup-remove-wal", body);
        Drawn drawn;
        state.ResumeTiming();
        gui.frame([&] { drawn.frame(*panel); });
        if (drawn.log.doc.line_count() < 1600) state.SkipWithError("not taken");
    }
}
BENCHMARK(BM_RemovalTaken1600Lines)->Unit(benchmark::kMicrosecond);

void BM_RemovalIdleFrame1600Lines(benchmark::State& state) {
    velk::test::GuiHarness gui;
    auto panel = fresh_panel();
    panel->remove_request = answered("backup-remove-wal", removal_reply(1600));
    Drawn drawn;
    gui.frames(3, [&] { drawn.frame(*panel); });
    const std::uint64_t generation = drawn.log.doc.generation();
    for (auto _ : state) gui.frame([&] { drawn.frame(*panel); });
    if (drawn.log.doc.generation() != generation || drawn.log.doc.line_count() < 1600)
        state.SkipWithError("the output was set again");
}
BENCHMARK(BM_RemovalIdleFrame1600Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
