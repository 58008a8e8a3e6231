// The assistant chat: a long streamed answer read piece by piece (linear in
// the answer: a record cut by the transport is completed, never the answer
// scanned again), and a headless frame of the chat window holding 100
// exchanges of 2 KB answers.
#include "app/chatbot/answer.h"
#include "app/chatbot/chatbot_panel.h"
#include "info_rows/language.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "ui/scope.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using namespace velk;

// An answer of `pieces` * 41 bytes of content (200 KB for 5,000), streamed as
// one record per 41 bytes and cut into `pieces` pieces at byte offsets that split records.
std::vector<std::string> streamed_answer(int pieces) {
    std::string body;
    for (int i = 0; i < pieces; ++i) {
        std::string content = fmt::format("word{:06} and then some more text ...", i);
        content.resize(41, '.');
        body += R"(data: {"id":"c","choices":[{"index":0,"delta":{"content":")" + content + "\"}}]}\n\n";
    }
    body += "data: [DONE]\n\n";
    std::vector<std::string> out;
    const std::size_t step = body.size() / static_cast<std::size_t>(pieces) + 1;
    for (std::size_t at = 0; at < body.size(); at += step) out.push_back(body.substr(at, step));
    return out;
}

void BM_ChatAnswerPieceByPiece(benchmark::State& state) {
    const std::vector<std::string> pieces = streamed_answer(static_cast<int>(state.range(0)));
    std::size_t answer_bytes = 0;
    for (auto _ : state) {
        agent::ChatExchange exchange;
        std::string carry;
        for (const std::string& piece : pieces)
            for (const std::string& f : app::chatbot::read_body_piece(carry, piece, false))
                app::chatbot::add_fragment(exchange, f);
        for (const std::string& f : app::chatbot::read_body_piece(carry, {}, true))
            app::chatbot::add_fragment(exchange, f);
        answer_bytes = exchange.answer.empty() ? 0 : exchange.answer.back().text.size();
        benchmark::DoNotOptimize(exchange);
    }
    state.counters["answer_kb"] = static_cast<double>(answer_bytes) / 1024.0;
    state.SetComplexityN(state.range(0));
}
// 5,000 pieces make the 200 KB answer; half and double show the growth.
BENCHMARK(BM_ChatAnswerPieceByPiece)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A 2 KB answer: a sentence, an SQL block and a closing line.
void fill_answer(agent::ChatExchange& exchange, int k) {
    app::chatbot::add_fragment(exchange, fmt::format("Here is query {} for the ERROR you saw:\n", k));
    app::chatbot::add_fragment(exchange, "```sql\n");
    std::string sql;
    for (int line = 0; sql.size() < 1700; ++line)
        sql += fmt::format("SELECT c{0}, count(*) FROM t{0} WHERE x > {0} GROUP BY 1; -- line {0}\n", line);
    app::chatbot::add_fragment(exchange, sql);
    app::chatbot::add_fragment(exchange, "```");
    app::chatbot::add_fragment(exchange, " Run it on the replica first; see https://example.org/docs for the WARNING.");
}

void BM_ChatFrame100Exchanges(benchmark::State& state) {
    test::GuiHarness gui({1280, 800});
    test::FakeFileDialog dialog;
    agent::ChatState chat;
    for (int k = 0; k < 100; ++k) {
        agent::ChatExchange exchange;
        exchange.question = fmt::format("How do I count the rows of table {}?", k);
        fill_answer(exchange, k);
        chat.history.push_back(std::move(exchange));
    }
    const app::chatbot::ChatUi ui{true, dialog, net::RepaintContext{}, net::Client::shared()};
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 760});
        velk::ui::Window window("ChatBot");
        app::chatbot::chatbot_panel(chat, info_rows::english(), ui);
    };
    gui.frames(5, draw);
    for (auto _ : state) gui.frame(draw);
    // What one frame drew: the few exchanges in view, not all hundred.
    state.counters["vertices"] = ImGui::GetIO().MetricsRenderVertices;
}
BENCHMARK(BM_ChatFrame100Exchanges)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A frame while a 200 KB answer of 80-character lines streams in: each frame
// takes one more fragment into the last text segment.
void BM_ChatFrameLongAnswerGrowing(benchmark::State& state) {
    test::GuiHarness gui({1280, 800});
    test::FakeFileDialog dialog;
    agent::ChatState chat;
    chat.history.emplace_back();
    std::string line(79, 'x');
    line += '\n';
    for (int i = 0; i < 2560; ++i) app::chatbot::add_fragment(chat.history.back(), line);
    const app::chatbot::ChatUi ui{true, dialog, net::RepaintContext{}, net::Client::shared()};
    const auto draw = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({900, 760});
        velk::ui::Window window("ChatBot");
        app::chatbot::chatbot_panel(chat, info_rows::english(), ui);
    };
    gui.frames(3, draw);
    for (auto _ : state) {
        app::chatbot::add_fragment(chat.history.back(), "more words ");
        gui.frame(draw);
    }
}
BENCHMARK(BM_ChatFrameLongAnswerGrowing)->Unit(benchmark::kMicrosecond);

}  // namespace
