/*
 * Drives sql_response_view inside a headless ImGui window and checks what its buttons, export
 * section, slider and error line do to the list of entries. Each test fills `list`, draws a few
 * frames, activates widgets by their computed ImGui ID or reads the captured text, and then looks
 * at the list, the editor text or the requests a local test agent received. An entry's widgets are
 * keyed by its position, so after a delete the next entry answers to the position of the removed
 * one. The window name and size have to match in all draw functions, since the IDs and the open or
 * closed state of a section hang on them.
 */
#include "sql/response/view.h"

#include "support/gui_harness.h"
#include "net/oneshot.h"
#include "support/test_agent.h"
#include "support/text_capture.h"

#include <gtest/gtest.h>

namespace velk::sql::response {
namespace {

// Gives an entry whose first reply has already been read: the output is in the table and `fetched`
// is set. The state stays fresh, so a test that needs an open cursor sets Existing itself.
SqlResponse entry(std::string sql, std::string_view output) {
    SqlResponse e;
    e.agent = std::make_shared<agent::Agent>();
    e.addr = net::make_address("127.0.0.1", 5432);
    e.completer = agent::make_cell<text::Completer>();
    e.stateful = agent::make_cell<Stateful>(Stateful::fresh());
    e.sql = std::move(sql);
    // The names carry printf directives, ImGui ID markers and format braces, so drawing them as
    // anything but plain text would show. The "{}" of the user also serves to recognise the header
    // row.
    e.database = "%s ##db ###x";
    e.user = "{}";
    e.result = ResultText::output(std::string(output));
    append_result_text(e, output);
    e.fetched = true;
    return e;
}

struct ResultView : ::testing::Test {
    test::GuiHarness gui;
    std::vector<SqlResponse> list;
    std::string editor = "typed ";
    std::string export_dir;

    std::function<void()> draw() {
        return [this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ImGui::Begin("results");
            sql_response_view(info_rows::english(), list, editor, export_dir);
            ImGui::End();
        };
    }
    // The button keyed `key` of the entry at `position`.
    static ImGuiID button(int position, std::string_view key) {
        // Repeats ImGui's own hashing: the window name, then the position pushed as an int, then
        // the key. A label's hash restarts at "###", so the visible caption, which is translated,
        // has no part in the ID.
        const ImGuiID window = ImHashStr("results");
        const ImGuiID scope = ImHashData(&position, sizeof(int), window);
        const std::string hashed = "###" + std::string(key);
        return ImHashStr(hashed.c_str(), 0, scope);
    }
};

TEST_F(ResultView, ActionsCopyRepeatAndDelete) {
    list.push_back(entry("select 1", "a\n"));
    list.push_back(entry("select 2", "id|name\n1|a\n2|b\n"));
    gui.frames(2, draw());

    // The output "a\n" is a header without rows, hence a table with no separator line.
    gui.activate(button(0, "cp_md"), draw());
    EXPECT_STREQ(ImGui::GetClipboardText(), "```sql\nselect 1\n```\n\n | a | \n | \n\n----");

    gui.activate(button(1, "repeat"), draw());
    EXPECT_EQ(editor, "typed select 2");

    // Removes position 0, so "select 2" moves up and is found at index 0 below.
    gui.activate(button(0, "delete"), draw());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sql, "select 2");
    EXPECT_FALSE(list[0].reply.has_value()) << "no close for a state that is not Existing";
}

// Deleting an entry of a session must leave the session's server session
// open: the session's header still says Existing and its next query uses it.
TEST_F(ResultView, DeletingASessionEntryKeepsTheSessionOpenAndASingleQueryClosesItsCursor) {
    test::TestAgent server;
    server.on_preset("sql-cursor-close", {200, "OK", R"({"result_code":0,"stateful":{"Close":9},"output":""})"});
    auto agent = std::make_shared<agent::Agent>();
    agent->port = server.port();
    list.push_back(entry("select in session", "a\n1\n"));
    list[0].agent = agent;
    list[0].in_session = true;
    *list[0].stateful = Stateful::existing(7);
    // Keeps a handle on the shared state cell, because the entry that holds it is gone after the
    // delete.
    const StatefulCell session_state = list[0].stateful;
    list.push_back(entry("select alone", "a\n1\n"));
    list[1].agent = agent;
    *list[1].stateful = Stateful::existing(9);
    gui.frames(2, draw());

    gui.activate(button(0, "delete"), draw());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sql, "select alone");
    EXPECT_EQ(*session_state, Stateful::existing(7));

    // The single query's delete closes its own cursor; had the session's
    // delete sent a close, it would have gone out first.
    gui.activate(button(0, "delete"), draw());
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(server.wait_for_requests(1));
    const auto sent = server.requests();
    EXPECT_EQ(sent[0].preset, "sql-cursor-close");
    EXPECT_NE(sent[0].body.find(R"("stateful":{"Close":9})"), std::string::npos) << sent[0].body;
    // No request may close session 7, whichever place it took in the order of sending.
    for (const auto& request : sent)
        EXPECT_EQ(request.body.find(R"({"Close":7})"), std::string::npos) << request.body;
}

TEST_F(ResultView, ExportSectionStartsClosed) {
    list.push_back(entry("select", "id|name\n1|a\n"));
    const std::string markdown_button = info_rows::tr_or_missing(info_rows::english(), "export_md");
    std::string text;
    // Draws the same window as draw() but keeps its text. `text` is overwritten on each frame, so
    // after two frames it holds the second.
    const auto shown = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 780});
        ImGui::Begin("results");
        text = test::capture_text([&] { sql_response_view(info_rows::english(), list, editor, export_dir); });
        ImGui::End();
    };
    gui.frames(2, shown);
    EXPECT_NE(text.find(info_rows::tr_or_missing(info_rows::english(), "export")), std::string::npos) << text;
    EXPECT_EQ(text.find(markdown_button), std::string::npos) << text;
    const ImGuiID window = ImHashStr("results");
    const int position = 0;
    gui.activate(ImHashStr("###export", 0, ImHashData(&position, sizeof(int), window)), draw());
    gui.frames(2, shown);
    EXPECT_NE(text.find(markdown_button), std::string::npos) << "opened by a click: " << text;
}

TEST_F(ResultView, NumbersDataLinesByTheirRowPosition) {
    list.push_back(entry("select", "id|name\n1|a\n2|b\n"));
    std::vector<std::string> numbers;
    const std::int64_t offset = static_cast<std::int64_t>(list[0].shown_rows.first) - 2;
    for (std::size_t k = 0; k < 4; ++k) numbers.push_back(ui::line_number_text(k, offset));
    EXPECT_EQ(numbers, (std::vector<std::string>{"", "", "1", "2"}));
    append_result_text(list[0], "3|c\n4|d\n");
    numbers.clear();
    for (std::size_t k = 0; k < 4; ++k)
        numbers.push_back(ui::line_number_text(k, static_cast<std::int64_t>(list[0].shown_rows.first) - 2));
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4"}));
    gui.frames(2, draw());
    EXPECT_EQ(list[0].result_view.text(), list[0].table.to_markdown(2, 4)) << "the view follows the new rows";
}

TEST_F(ResultView, SliderOnlyForLongTablesAndHostileTextsDrawSafely) {
    std::string rows = "n|t\n";
    // 13 rows, one more than a table without a slider may have.
    for (int i = 0; i < 13; ++i) rows += std::to_string(i) + "|%s%n ##a ###b {}\n";
    list.push_back(entry("select '%s'", rows));
    list[0].shown_rows.hi = 1e9f;  // clamped to the row count every frame
    gui.frames(3, draw());
    EXPECT_FLOAT_EQ(list[0].shown_rows.hi, 13.0f);
    list[0].shown_rows.hi = 1e9f;
    list.push_back(entry("x", "a\n1\n"));
    // This entry has a single row. With no slider drawn for it nothing clamps the value, so its
    // staying at 1e9 shows that the slider is absent.
    list[1].shown_rows.hi = 1e9f;
    gui.frames(2, draw());
    EXPECT_FLOAT_EQ(list[1].shown_rows.hi, 1e9f) << "12 rows or fewer: no slider";
}

// A fetch or close that never reached the agent: its text stands on a line
// of its own under the entry's header row, frame after frame, and the rows
// already read stay.
TEST_F(ResultView, ATransportFailureStaysUnderTheHeaderRow) {
    list.push_back(entry("select 1", "a\n1\n"));
    const std::string rows = list[0].markdown();
    auto [sender, receiver] = net::make_slot<net::Reply>();
    // The failure is sent before the first frame, so the request is already answered when the view
    // first looks at it.
    sender.send(net::Reply(std::unexpect, "Could not connect to 127.0.0.1 port 9"));
    list[0].reply = agent::PendingRequest{"sql-cursor-fetch", std::nullopt, std::move(receiver), 1};
    const auto frame_text = [&] {
        std::string shown;
        gui.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1200, 780});
            ImGui::Begin("results");
            shown = test::capture_text([&] { sql_response_view(info_rows::english(), list, editor, export_dir); });
            ImGui::End();
        });
        return shown;
    };
    // The slot is filled once, so the later frames show the text only if the entry keeps the
    // failure after taking it.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string shown = frame_text();
        const std::size_t error = shown.find("Could not connect to 127.0.0.1 port 9");
        ASSERT_NE(error, std::string::npos) << shown;
        const std::size_t line_start = shown.rfind('\n', error);
        ASSERT_NE(line_start, std::string::npos) << shown;
        // Finds the line above the error. If that is the first line, rfind gives npos and adding 1
        // wraps to 0, the start of the text.
        const std::size_t header_start = shown.rfind('\n', line_start - 1) + 1;
        const std::string header = shown.substr(header_start, line_start - header_start);
        EXPECT_NE(header.find("{}"), std::string::npos) << "the line above is the header row: " << shown;
        EXPECT_EQ(shown.substr(line_start, error - line_start).find("{}"), std::string::npos)
            << "the failure has its own line: " << shown;
    }
    EXPECT_EQ(list[0].markdown(), rows) << "the rows read stay";
    // Keeps the comparison above from passing on two empty strings.
    EXPECT_FALSE(rows.empty());
}

}  // namespace
}  // namespace velk::sql::response
