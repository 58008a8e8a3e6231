// A big SQL result: one reply of 200,000 rows of 8 columns decoded into the
// table and its Markdown, headless frames of the entry scrolled through it,
// and fetch replies of 100 rows appended to it.
#include "sql/response/response.h"
#include "sql/response/view.h"
#include "stats.h"
#include "support/gui_harness.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace velk::sql::response;

std::string rows_text(int first, int count, bool header) {
    std::string out;
    if (header) out += "id|name|email|created|amount|status|region|note\n";
    for (int i = first; i < first + count; ++i)
        out += fmt::format("{}|user_{}|user{}@example.org|2024-05-{:02} 13:45:{:02}|{}.{:02}|{}|eu-{}|note {}\n", i, i,
                           i, 1 + i % 28, i % 60, i % 9973, i % 100, i % 3 ? "active" : "closed", i % 7, i % 1000);
    return out;
}

std::string reply_body(const std::string& output) {
    std::string escaped;
    escaped.reserve(output.size() + output.size() / 8);
    for (char c : output) {
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return R"({"result_code":0,"stateful":{"Existing":1},"output":")" + escaped + "\"}";
}

SqlResponse fresh_entry() {
    SqlResponse e;
    e.agent = std::make_shared<velk::agent::Agent>();
    e.addr = velk::net::make_address("127.0.0.1", 5432);
    e.completer = velk::agent::make_cell<velk::text::Completer>(velk::text::Completer::sql());
    e.stateful = velk::agent::make_cell<Stateful>(Stateful::fresh());
    e.sql = "select * from accounts";
    e.is_command = false;
    return e;
}

velk::net::HttpReply http(std::string body) {
    velk::net::HttpReply r;
    r.response.status = 200;
    r.text = std::move(body);
    return r;
}

// Decode of the reply, table parse and Markdown of all its rows.
void BM_SqlDecode200kRows(benchmark::State& state) {
    const velk::net::HttpReply reply = http(reply_body(rows_text(0, 200000, true)));
    for (auto _ : state) {
        SqlResponse e = fresh_entry();
        e.result = decode_sql_reply(reply, *e.stateful);
        feed_result(e);
        benchmark::DoNotOptimize(e.markdown().size());
        state.PauseTiming();
        e = SqlResponse{};  // freeing 1.6 million cells is not the decode's cost
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SqlDecode200kRows)->Unit(benchmark::kMillisecond);

// A headless frame of the list with that entry, scrolled to its middle.
void BM_SqlEntryFrame200kRows(benchmark::State& state) {
    velk::test::GuiHarness gui;
    std::vector<SqlResponse> list;
    list.push_back(fresh_entry());
    list[0].result = decode_sql_reply(http(reply_body(rows_text(0, 200000, true))), *list[0].stateful);
    feed_result(list[0]);
    std::string editor, dir;
    float scroll = 0.0f;
    auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1280, 800});
        velk::ui::Window w("bench", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar);
        if (scroll > 0.0f) ImGui::SetScrollY(scroll);
        sql_response_view(velk::info_rows::english(), list, editor, dir);
        scroll = ImGui::GetScrollMaxY() / 2;
    };
    gui.frames(3, draw);
    for (auto _ : state) gui.frame(draw);
}
BENCHMARK(BM_SqlEntryFrame200kRows)->Unit(benchmark::kMicrosecond);

struct ScrolledEntry {
    velk::test::GuiHarness gui;
    std::vector<SqlResponse> list;
    std::string editor, dir;
    float scroll = 0.0f;
    std::function<void()> draw;
    explicit ScrolledEntry(int rows) {
        list.push_back(fresh_entry());
        list[0].result = decode_sql_reply(http(reply_body(rows_text(0, rows, true))), *list[0].stateful);
        feed_result(list[0]);
        draw = [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1280, 800});
            velk::ui::Window w("bench", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar);
            if (scroll > 0.0f) ImGui::SetScrollY(scroll);
            sql_response_view(velk::info_rows::english(), list, editor, dir);
            scroll = ImGui::GetScrollMaxY() / 2;
        };
        gui.frames(3, draw);
    }
};

// The entry scrolled to its middle at 20,000 and 200,000 rows (two million
// rows of cells would not fit beside the other benchmarks' data).
void BM_SqlEntryFrameTwoSizes(benchmark::State& state) {
    ScrolledEntry small(20000), large(200000);
    velk::bench::time_two_sizes(state, [&] { small.gui.frame(small.draw); }, [&] { large.gui.frame(large.draw); });
}
BENCHMARK(BM_SqlEntryFrameTwoSizes)->Unit(benchmark::kMillisecond)->Apply(velk::bench::with_range);

// One fetch reply of 100 rows appended to the 200,000-row table.
void BM_SqlAppendFetch100Rows(benchmark::State& state) {
    SqlResponse e = fresh_entry();
    e.result = decode_sql_reply(http(reply_body(rows_text(0, 200000, true))), *e.stateful);
    feed_result(e);
    e.fetched = true;
    std::vector<velk::net::HttpReply> fetches;
    for (int k = 0; k < 100; ++k) fetches.push_back(http(reply_body(rows_text(200000 + k * 100, 100, false))));
    std::size_t k = 0;
    for (auto _ : state) {
        e.result = decode_sql_reply(fetches[k++ % fetches.size()], *e.stateful);
        feed_result(e);
        benchmark::DoNotOptimize(e.markdown().size());
    }
}
BENCHMARK(BM_SqlAppendFetch100Rows)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
