// Exports of a big SQL result (200,000 rows of 8 columns) to Markdown and to
// XLSX, with the process's peak memory, and a headless frame of a console
// with 20 sessions of 50 results each, one section open.
#include "sql/response/export.h"
#include "sql/sql_panel.h"
#include "support/gui_harness.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

using namespace velk::sql;
using namespace velk::sql::response;
namespace fs = std::filesystem;

std::string rows_text(int count) {
    std::string out = "id|name|email|created|amount|status|region|note\n";
    for (int i = 0; i < count; ++i)
        out += fmt::format("{}|user_{}|user{}@example.org|2024-05-{:02} 13:45:{:02}|{}.{:02}|{}|eu-{}|note {}\n", i, i,
                           i, 1 + i % 28, i % 60, i % 9973, i % 100, i % 3 ? "active" : "closed", i % 7, i % 1000);
    return out;
}

// The table is built on the first call and shared by both export benchmarks. They call this before
// their loops, so building it is not timed.
const ResultTable& big_table() {
    static const ResultTable table = [] {
        ResultTable t;
        t.append_text(rows_text(200000));
        return t;
    }();
    return table;
}

// The process id in the name keeps benchmark processes running side by side out of each other's
// files. The library may call a benchmark function several times while it settles on an iteration
// count; each call creates the directory again after the previous one removed it.
fs::path bench_dir() {
    fs::path dir = fs::temp_directory_path() / fmt::format("velk_export_bench_{}", ::getpid());
    fs::create_directories(dir);
    return dir;
}

// Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is the highest value since
// the process started and never falls, so it includes the shared table and whatever ran earlier in
// the same process.
double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ExportMarkdown200kRows(benchmark::State& state) {
    const ResultTable& table = big_table();
    const fs::path dir = bench_dir();
    for (auto _ : state) {
        auto written = export_markdown(table, dir / "big.md");
        // Here a false result means failure, with the message in error(). In export_xlsx below it
        // is the other way round: a value that tests true is the error.
        if (!written) state.SkipWithError(written.error().c_str());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ExportMarkdown200kRows)->Unit(benchmark::kMillisecond);

void BM_ExportXlsx200kRows(benchmark::State& state) {
    const ResultTable& table = big_table();
    const fs::path dir = bench_dir();
    ExportOptions options;
    for (auto _ : state) {
        if (auto error = export_xlsx(table, options, dir / "big.xlsx")) state.SkipWithError(error->c_str());
    }
    state.counters["peak_rss_mb"] = peak_rss_mb();
    fs::remove_all(dir);
}
BENCHMARK(BM_ExportXlsx200kRows)->Unit(benchmark::kMillisecond);

// Makes a finished three-row result tied to the given session through its agent, address,
// completer and state. The session must have its address set before this is called.
SqlResponse result_entry(const SqlSession& session, int k) {
    SqlResponse e;
    e.agent = session.agent;
    e.addr = session.addr;
    e.completer = session.completer;
    e.stateful = session.stateful;
    e.in_session = true;
    e.sql = fmt::format("select * from accounts where id > {}", k);
    e.result = ResultText::output("id|name|amount\n1|a|1.5\n2|b|2.5\n3|c|3.5\n");
    append_result_text(e, e.result.text);
    e.fetched = true;
    return e;
}

void BM_ConsoleFrame20Sessions(benchmark::State& state) {
    velk::test::GuiHarness gui;
    auto agent = std::make_shared<velk::agent::Agent>();
    SqlPanel panel{agent, velk::net::make_address("127.0.0.1", 5432), "sales", "anna"};
    panel.single_mode = false;
    for (int s = 0; s < 20; ++s) {
        SqlSession session;
        session.name = fmt::format("s{}", s);
        session.agent = agent;
        session.addr = panel.addr;
        // The id must be unique within the panel, as it is also what the section's widget id is
        // computed from further down.
        session.id = panel.next_session_id++;
        for (int k = 0; k < 50; ++k) session.responses.push_back(result_entry(session, k));
        panel.sessions.push_back(std::move(session));
    }
    // One section open: the others are closed once, as the operator would.
    ImGuiStorage* storage = nullptr;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1280, 800});
        velk::ui::Window w("console", nullptr, ImGuiWindowFlags_NoSavedSettings);
        panel.show(velk::info_rows::english());
        storage = ImGui::GetStateStorage();
    };
    // The results window exists in ImGui's list only after it has been drawn, so these frames must
    // come before the search.
    gui.frames(2, draw);
    for (ImGuiWindow* win : GImGui->Windows) {
        if (!std::string_view(win->Name).starts_with("console/session_results")) continue;
        // Starts at 1 to leave the first session open.
        for (std::size_t s = 1; s < panel.sessions.size(); ++s) {
            const int key = static_cast<int>(panel.sessions[s].id);
            // Repeats ImGui's own id calculation: the session id as an int is hashed with the
            // window's id as seed, as PushID does, and the label is hashed on top of that. Writing
            // 0 under the result marks the section closed. If the panel changed its id scope or
            // label, the key would match nothing and all the sections would stay open.
            const ImGuiID scope = ImHashData(&key, sizeof(int), win->ID);
            win->StateStorage.SetInt(ImHashStr("###session", 0, scope), 0);
        }
    }
    (void)storage;
    // Lets the closed sections take effect in the layout before timing.
    gui.frames(2, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_ConsoleFrame20Sessions)->Unit(benchmark::kMicrosecond);

}  // namespace
