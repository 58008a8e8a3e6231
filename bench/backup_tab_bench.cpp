// The backup tab on big replies: a "backup-list" of 10,000 backups (about
// 3 MB, the array encoded once more as the "output" string) decoded and
// taken, the table's frames while scrolling through it, and the idle frames
// of a 5 MB backup log after it was handed to the view once.
#include "info_rows/language.h"
#include "json/writer.h"
#include "net/oneshot.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/backup/decode.h"
#include "tree/instance/backup/panel.h"
#include "tree/instance/backup/requests.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace {

using namespace velk::tree::instance::backup;

// Row i depends on i alone, so calls with the same count give the same bytes. Each 7th backup is
// full with a null parent; the others are incremental and name the row before them: row 8 is
// S5000008 with parent S5000007.
std::string big_list_reply(int count) {
    std::string array = "[";
    for (int i = 0; i < count; ++i) {
        if (i) array += ',';
        const bool full = i % 7 == 0;
        // Status and parent are spliced in as ready JSON, quotes included, because their type
        // changes from row to row: row 50 has an error object where row 51 has a string, and row 7
        // has a null parent where row 8 has an identifier. The ull factor keeps the size out of
        // int arithmetic: 4000 * 1048576 is 4,194,304,000, past the signed 32-bit range.
        array += fmt::format(
            R"({{"identifier":"S{:07X}","status":{},"size":{},"compressed_size":{},)"
            R"("kind":{{"{}":"{}"}},"start_lsn":"{:X}/{:08X}","start_time":"2026-12-{:02} {:02}:{:02}:00+00",)"
            R"("end_time":"2026-12-{:02} {:02}:{:02}:41+00","parent":{},"comment":"nightly backup of the sales cluster {}"}})",
            0x5000000 + i, i % 50 == 0 ? R"({"Error":"archive_command failed: exit code 1"})" : R"("Done")",
            1048576ull * static_cast<unsigned>(1 + i % 4000), i % 3 ? "null" : "268435456", full ? "Full" : "Incremental",
            full ? "stream" : "page", i / 4096, (i * 40503u) & 0xFFFFFFFFu, 1 + i % 28, i % 24, i % 60, 1 + i % 28,
            i % 24, i % 60, full ? std::string("null") : fmt::format(R"("S{:07X}")", 0x5000000 + i - 1), i);
    }
    array += "]";
    // The placeholder stands without quotes, so quoted() has to supply the outer pair as well as
    // the escapes inside.
    return fmt::format(R"({{"result_code":0,"output":{}}})", velk::json::quoted(array));
}

// The reply is sent into the slot before the request is returned, so the first poll can take it
// with no server and no waiting.
velk::agent::PendingRequest answered(std::string name, const std::string& body) {
    velk::net::HttpReply http;
    http.response = velk::net::Response{200, "OK", body};
    http.text = body;
    auto [sender, receiver] = velk::net::make_slot<velk::net::Reply>();
    sender.send(velk::net::Reply(std::move(http)));
    return velk::agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

std::unique_ptr<BackupPanel> fresh_panel() {
    auto panel = std::make_unique<BackupPanel>();
    panel->agent = std::make_shared<velk::agent::Agent>();
    panel->addr = velk::net::make_address("127.0.0.1", 5432);
    panel->backups_dir = "/backups";
    panel->data_dir = "/var/lib/kvb/15/main";
    return panel;
}

// Must run inside a harness frame. The fixed place and size keep the visible part of the table the
// same height in every frame, and put the mouse position used for scrolling inside the window.
void draw_tab(BackupPanel& panel) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1280, 800});
    velk::ui::Window w("bench", nullptr, ImGuiWindowFlags_NoSavedSettings);
    show_backup_tab(panel, velk::info_rows::english());
}

void BM_BackupListDecode10k(benchmark::State& state) {
    const std::string body = big_list_reply(10000);
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
    for (auto _ : state) {
        auto list = decode_backup_list(body);
        if (!list || list->size() != 10000) state.SkipWithError("the list did not read");
        benchmark::DoNotOptimize(list->data());
    }
}
BENCHMARK(BM_BackupListDecode10k)->Unit(benchmark::kMillisecond);

// Decoded and taken with the row texts: the work of the frame the reply
// arrives in.
void BM_BackupListTaken10k(benchmark::State& state) {
    const std::string body = big_list_reply(10000);
    for (auto _ : state) {
        // Building the panel and copying the body into the request stay off the clock; timing
        // resumes just before the poll.
        state.PauseTiming();
        auto panel = fresh_panel();
        panel->list_request = answered("backup-list", body);
        state.ResumeTiming();
        poll_backup_list(*panel);
        // The row texts are checked rather than the reply: 10,000 of them show that the list was
        // both decoded and prepared for the table.
        if (panel->backup_texts.size() != 10000) state.SkipWithError("the list was not taken");
    }
}
BENCHMARK(BM_BackupListTaken10k)->Unit(benchmark::kMillisecond);

// A whole tab frame with the table of 10,000 rows, scrolled a step each frame.
void BM_BackupTableFrame10k(benchmark::State& state) {
    velk::test::GuiHarness gui;
    auto panel = fresh_panel();
    panel->list_request = answered("backup-list", big_list_reply(10000));
    // Taken before the first frame, so no measured frame contains the decoding.
    poll_backup_list(*panel);
    gui.frames(3, [&] { draw_tab(*panel); });
    int step = 0;
    for (auto _ : state) {
        gui.frame([&] {
            draw_tab(*panel);
        });
        // Input written after a frame is meant for the next one. ImGui gives the wheel to the
        // window under the mouse, so the position is set along with it.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(400, 300);
        // Steps 0 to 99 scroll down and 100 to 199 scroll up, then the cycle repeats, so a long
        // run keeps moving instead of resting at the end of the table.
        io.MouseWheel = (step++ % 200) < 100 ? -1.0f : 1.0f;
    }
}
BENCHMARK(BM_BackupTableFrame10k)->Unit(benchmark::kMicrosecond);

struct ScrolledTable {
    velk::test::GuiHarness gui;
    std::unique_ptr<BackupPanel> panel = fresh_panel();
    int step = 0;
    explicit ScrolledTable(int n) {
        panel->list_request = answered("backup-list", big_list_reply(n));
        poll_backup_list(*panel);
        gui.frames(3, [this] { draw_tab(*panel); });
    }
    void frame() {
        gui.frame([this] { draw_tab(*panel); });
        // GetIO() answers for the current ImGui context. Two of these tables live side by side in
        // the benchmark below, so the wheel is set straight after this table's own frame.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(400, 300);
        io.MouseWheel = (step++ % 200) < 100 ? -1.0f : 1.0f;
    }
};

// The scrolling tab frame over 10,000 and 100,000 backups.
void BM_BackupTableFrameTwoSizes(benchmark::State& state) {
    ScrolledTable small(10000), large(100000);
    velk::bench::time_two_sizes(state, [&] { small.frame(); }, [&] { large.frame(); });
}
BENCHMARK(BM_BackupTableFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// Idle frames after a 5 MB log was taken: nothing is copied or tokenised again.
void BM_BackupLogIdleFrame5MB(benchmark::State& state) {
    velk::test::GuiHarness gui;
    auto panel = fresh_panel();
    std::string log;
    for (int i = 0; log.size() < 5'000'000; ++i)
        log += fmt::format("2026-12-15 01:{:02}:{:02}.{:03} UTC [{}] {}: backup S{:07X}: file base/16384/{} copied\n",
                           i / 60 % 60, i % 60, i % 1000, 31000 + i % 97, i % 9 ? "INFO" : "WARNING", i, 24000 + i);
    // The text is moved out here, so the size check after the loop has to ask the view and not
    // this string.
    panel->set_log_output(std::move(log));
    gui.frames(3, [&] { draw_tab(*panel); });
    for (auto _ : state) gui.frame([&] { draw_tab(*panel); });
    if (panel->log_view.text().size() < 5'000'000) state.SkipWithError("the log was not shown");
}
BENCHMARK(BM_BackupLogIdleFrame5MB)->Unit(benchmark::kMicrosecond);

}  // namespace
