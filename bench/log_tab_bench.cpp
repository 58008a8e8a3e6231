// The log tab on a 200,000-line (about 20 MB) "log-from-file" reply: the
// reply taken and handed to the view once, and a frame of the tab while
// scrolling through it.
#include "info_rows/language.h"
#include "net/oneshot.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "tree/instance/log/log_tab.h"
#include "tree/instance/log/panel.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace velk::tree::instance;

// The reply body as the agent sends it: the rows as one JSON string.
std::string big_rows_reply(int lines) {
    static const char* kLevels[] = {"LOG", "ERROR", "WARNING", "DETAIL", "STATEMENT", "FATAL"};
    std::string out = R"({"result_code":0,"output":")";
    out.reserve(static_cast<std::size_t>(lines) * 104 + 64);
    for (int i = 0; i < lines; ++i)
        out += fmt::format(R"(2026-12-15 03:{:02}:{:02}.{:03} UTC [{}] app@sales {}:  relation \"orders_{}\" does not exist at character {}\n)",
                           i / 60 % 60, i % 60, i % 1000, 2000 + i % 97, kLevels[i % 6], i, i % 80);
    out += R"("})";
    return out;
}

velk::agent::PendingRequest answered(const std::string& body) {
    velk::net::HttpReply http;
    http.response = velk::net::Response{200, "OK", body};
    http.text = body;
    auto [sender, receiver] = velk::net::make_slot<velk::net::Reply>();
    sender.send(velk::net::Reply(std::move(http)));
    return velk::agent::PendingRequest{"log-from-file", std::nullopt, std::move(receiver), 1};
}

std::unique_ptr<LogTab> fresh_tab() {
    auto tab = std::make_unique<LogTab>();
    tab->agent = std::make_shared<velk::agent::Agent>();
    tab->addr = velk::net::make_address("127.0.0.1", 5432);
    tab->log_path = "/var/lib/kvb/15/main/log/postgresql.log";
    return tab;
}

void draw_tab(LogTab& tab) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1280, 800});
    velk::ui::Window w("bench", nullptr, ImGuiWindowFlags_NoSavedSettings);
    show_log_tab(tab, velk::info_rows::english());
}

// The reader alone: the body parsed and the rows copied out of it.
void BM_LogRowsDecode200kLines(benchmark::State& state) {
    const std::string body = big_rows_reply(200000);
    for (auto _ : state) {
        auto rows = decode_log_rows(body);
        benchmark::DoNotOptimize(rows->size());
    }
}
BENCHMARK(BM_LogRowsDecode200kLines)->Unit(benchmark::kMillisecond);

// Taken, decoded and handed to the code view: the frame in which the reply
// arrives.
void BM_LogRowsReplyTaken200kLines(benchmark::State& state) {
    const std::string body = big_rows_reply(200000);
    velk::test::GuiHarness gui;
    for (auto _ : state) {
        state.PauseTiming();
        auto tab = fresh_tab();
        tab->rows_request = answered(body);
        state.ResumeTiming();
        gui.frame([&] { draw_tab(*tab); });
        if (tab->view.text().size() < 19'000'000) state.SkipWithError("the rows were not taken");
        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_LogRowsReplyTaken200kLines)->Unit(benchmark::kMillisecond);

// A settled frame of the whole tab while its view scrolls through the rows.
void BM_LogTabScrollFrame200kLines(benchmark::State& state) {
    velk::test::GuiHarness gui;
    auto tab = fresh_tab();
    tab->rows_request = answered(big_rows_reply(200000));
    gui.frames(3, [&] { draw_tab(*tab); });
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).starts_with("bench/log_")) child = w;
    if (!child || child->ScrollMax.y <= 0) {
        state.SkipWithError("no log view");
        return;
    }
    float y = 0;
    for (auto _ : state) {
        y += 997.0f;
        if (y > child->ScrollMax.y) y = 0;
        ImGui::SetScrollY(child, y);
        gui.frame([&] { draw_tab(*tab); });
    }
}
BENCHMARK(BM_LogTabScrollFrame200kLines)->Unit(benchmark::kMicrosecond);

// Scrolls a step of 997 points a frame through the same stretch of lines
// around the middle of the text at either size, so both draw as many lines
// and highlight as many new ones; the stretch was passed once before timing.
struct ScrolledLog {
    static constexpr int kSteps = 400;
    velk::test::GuiHarness gui;
    std::unique_ptr<LogTab> tab = fresh_tab();
    ImGuiWindow* child = nullptr;
    int step = 0;
    explicit ScrolledLog(int lines) {
        tab->rows_request = answered(big_rows_reply(lines));
        gui.frames(3, [this] { draw_tab(*tab); });
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).starts_with("bench/log_")) child = w;
        if (ok())
            for (int i = 0; i < kSteps; ++i) frame();
    }
    bool ok() const { return child && child->ScrollMax.y > 2.0f * kSteps * 997.0f; }
    void frame() {
        const float y = child->ScrollMax.y * 0.5f + static_cast<float>(step++ % kSteps) * 997.0f;
        ImGui::SetCurrentContext(gui.context());
        ImGui::SetScrollY(child, y);
        gui.frame([this] { draw_tab(*tab); });
    }
};

// The scrolling tab frame over 200,000 and 2,000,000 log lines.
void BM_LogTabScrollFrameTwoSizes(benchmark::State& state) {
    ScrolledLog small(200000), large(2000000);
    if (!small.ok() || !large.ok()) {
        state.SkipWithError("no log view");
        return;
    }
    velk::bench::time_two_sizes(state, [&] { small.frame(); }, [&] { large.frame(); });
}
BENCHMARK(BM_LogTabScrollFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

}  // namespace
