// The instance's log tab: its readers, the path and range rules, the road
// against the test agent (log path, file list, rows) and the drawn tab.
#include "tree/instance/log/log_tab.h"
#include "tree/instance/log/panel.h"

#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velk::tree::instance {
namespace {

using testing::answered;
using testing::envelope;
using testing::http_reply;
using State = agent::ViewReply::State;

// Ends with a slash, so that a file name can be appended directly to make a full path.
constexpr std::string_view kDir = "/var/lib/kvb/15/main/log/";
constexpr std::string_view kCurrent = "postgresql-2026-12-15_031533.log";

// As the agent lists a PostgreSQL 15 log directory (pg_ls_logdir()).
constexpr std::string_view kFiles = R"([
 {"name":"postgresql-2026-12-14_000000.log","size":25663,"modification":"2026-12-14T23:59:58+00:00"},
 {"name":"postgresql-2026-12-15_031028.log","size":26583,"modification":"2026-12-15T03:15:33+00:00"},
 {"name":"postgresql-2026-12-15_031533.log","size":11110,"modification":"2026-12-15 09:41:07+00:00",
  "is_dir":false}
])";

// One line for each level the view colours, plus a STATEMENT line. The text holds both line breaks
// and double quotes, so it also exercises the escaping on the way through JSON.
constexpr std::string_view kServerLog =
    "2026-12-15 03:15:33.120 UTC [2211] LOG:  database system is ready to accept connections\n"
    "2026-12-15 03:20:01.004 UTC [2301] WARNING:  there is no transaction in progress\n"
    "2026-12-15 03:21:17.552 UTC [2318] app@shop ERROR:  relation \"orders\" does not exist at character 15\n"
    "2026-12-15 03:21:17.552 UTC [2318] app@shop STATEMENT:  select * from orders;\n"
    "2026-12-15 03:25:40.911 UTC [2344] app@shop FATAL:  password authentication failed for user \"app\"\n";

// Escapes just line breaks and double quotes. The text must therefore hold no backslash and no
// other control character, or the result would not be the JSON string that was meant.
std::string string_json(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    return out + "\"";
}

TEST(LogReaders, PathListAndRows) {
    auto path = decode_log_path(envelope(R"({"log_path":"/data/log/server-2024-05-01.log","extra":1})"));
    ASSERT_TRUE(path) << path.error().text;
    EXPECT_EQ(*path, "/data/log/server-2024-05-01.log");
    // There are two levels here: the outer result says whether the reply was read, the inner
    // optional whether it names a path. A null and a missing field both read well and give no
    // path.
    for (std::string_view none : {R"({"log_path":null})", "{}"}) {
        auto r = decode_log_path(envelope(none));
        ASSERT_TRUE(r) << none;
        EXPECT_FALSE(r->has_value()) << none;
    }

    // The third entry has a blank where the others have "T", and an extra is_dir field. It must
    // still be listed, since the date text is not judged at this stage.
    auto files = decode_log_list(envelope(kFiles));
    ASSERT_TRUE(files) << files.error().text;
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ((*files)[0].name, "postgresql-2026-12-14_000000.log");  // reply order, never sorted
    EXPECT_EQ((*files)[1].modification, "2026-12-15T03:15:33+00:00");
    auto empty = decode_log_list(envelope("[]"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto rows = decode_log_rows(envelope(string_json(kServerLog)));
    ASSERT_TRUE(rows) << rows.error().text;
    EXPECT_EQ(*rows, kServerLog);

    // Each read function gives the error text, or nothing when the body was read. A body that is
    // accepted by mistake therefore fails the comparison as well.
    struct Failing {
        std::function<std::optional<std::string>(std::string_view)> read;
        std::string body, error;
    };
    auto path_error = [](std::string_view b) -> std::optional<std::string> {
        auto r = decode_log_path(b);
        return r ? std::nullopt : std::optional(r.error().text);
    };
    auto list_error = [](std::string_view b) -> std::optional<std::string> {
        auto r = decode_log_list(b);
        return r ? std::nullopt : std::optional(r.error().text);
    };
    auto rows_error = [](std::string_view b) -> std::optional<std::string> {
        auto r = decode_log_rows(b);
        return r ? std::nullopt : std::optional(r.error().text);
    };
    // The wrapped bodies are wrong inside the output, the raw ones in the reply around it. With a
    // non-zero code the output itself becomes the error text, and a code sent as the string "0"
    // counts as no code at all.
    const Failing failing[] = {
        {path_error, envelope(R"("/data/log/x.log")"), R"(invalid type: string "/data/log/x.log", expected struct Path)"},
        {path_error, envelope(R"({"log_path":"a","log_path":"b"})"), "duplicate field `log_path`"},
        {list_error, envelope(R"("x")"), R"(invalid type: string "x", expected a sequence)"},
        {list_error, envelope(R"([{"name":"a.log","size":1}])"), "missing field `modification`"},
        {list_error, envelope(R"([{"name":"a.log","size":-1,"modification":""}])"),
         "invalid value: integer `-1`, expected u64"},
        {list_error, envelope(R"([{"name":"a.log","size":1.5,"modification":""}])"),
         "invalid type: floating point `1.5`, expected u64"},
        {rows_error, envelope("[]"), "invalid type: sequence, expected a string"},
        {rows_error, R"({"result_code":3,"output":"could not open file \"x.log\": Permission denied"})",
         "could not open file \"x.log\": Permission denied"},
        {rows_error, R"({"output":"x"})", "No result code"},
        {rows_error, R"({"result_code":"0","output":"x"})", "No result code"},
        {rows_error, R"({"result_code":0})", "missing field `output`"},
    };
    for (const Failing& f : failing) EXPECT_EQ(f.read(f.body), f.error) << f.body;
}

TEST(LogReaders, SizeTextsAreMadeWithTheList) {
    struct Case {
        std::uint64_t size;
        std::string_view text;
    };
    // Units are powers of 1024 with at most one decimal, and a trailing zero is dropped. 25663 /
    // 1024 is 25.06 and gives 25.1, 26583 / 1024 is 25.96 and gives 26, and 11110 / 1024 is 10.85
    // and gives 10.8.
    const Case cases[] = {{0, "0 B"},          {512, "512 B"},       {1024, "1 KiB"},      {1536, "1.5 KiB"},
                          {1 << 20, "1 MiB"}, {25663, "25.1 KiB"}, {26583, "26 KiB"}, {11110, "10.8 KiB"}};
    for (const Case& c : cases) {
        // Doubled braces are fmt's way to write a single one; the lone pair takes the size.
        auto files = decode_log_list(envelope(fmt::format(R"([{{"name":"a","size":{},"modification":""}}])", c.size)));
        ASSERT_TRUE(files);
        EXPECT_EQ((*files)[0].size_text, c.text) << c.size;
    }
}

TEST(LogPaths, FileNameAndItsReplacement) {
    struct Case {
        std::string_view path;
        std::optional<std::string_view> name;
        std::string_view file, replaced;
    };
    // The last component is what gets replaced, and a trailing slash or "/." does not count as
    // one: "/data/log/" has the name "log" and becomes "/data/a.log". Where there is no name, as
    // in "/" or "/data/..", the file is appended. An absolute file replaces the whole path.
    const Case cases[] = {
        {"/data/log/server.log", "server.log", "server-old.log", "/data/log/server-old.log"},
        {"/data/log/", "log", "a.log", "/data/a.log"},
        {"/data/log/.", "log", "a.log", "/data/a.log"},
        {"log/postgresql.log", "postgresql.log", "b.log", "log/b.log"},
        {"x.log", "x.log", "b.log", "b.log"},
        {"/x.log", "x.log", "b.log", "/b.log"},
        {"/", std::nullopt, "a.log", "/a.log"},
        {"/data/..", std::nullopt, "a.log", "/data/../a.log"},
        {"", std::nullopt, "a.log", "a.log"},
        {"/data/log/server.log", "server.log", "/elsewhere/z.log", "/elsewhere/z.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plain_file_name(c.path), c.name) << c.path;
        EXPECT_EQ(with_file_name(c.path, c.file), c.replaced) << c.path;
    }
}

TEST(LogRange, ModificationSetsTheDayUpToItsTime) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> from, to;
    };
    // The range runs from midnight to the time as written. The fraction is cut off and the offset
    // is not applied: 13:45:10.123456+03:00 ends the range at 13:45:10. The texts without a range
    // lack the "T", name 30 February or hour 24, leave out the seconds, or are empty.
    const Case cases[] = {
        {"2024-05-01T13:45:10.123456+03:00", "2024-05-01 00:00:00", "2024-05-01 13:45:10"},
        {"2026-12-15T03:15:33+00:00", "2026-12-15 00:00:00", "2026-12-15 03:15:33"},
        {"0987-01-02T00:00:01", "0987-01-02 00:00:00", "0987-01-02 00:00:01"},
        {"2024-05-01 13:45:10", std::nullopt, std::nullopt},
        {"2024-02-30T10:00:00", std::nullopt, std::nullopt},
        {"2024-05-01T24:00:00", std::nullopt, std::nullopt},
        {"2024-05-01T13:45", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ui::TimePicker from = ui::TimePicker::start_of_day(ui::TimePicker{}), to;
        from.hour = 5;  // a range that must stay when the text does not read
        const ui::TimePicker before_from = from, before_to = to;
        const bool read = read_modification(c.text, from, to);
        EXPECT_EQ(read, c.from.has_value()) << c.text;
        // When the text does not read, the expected value is the picker's own earlier text, so a
        // half-written range fails too.
        EXPECT_EQ(from.to_string(), c.from.value_or(before_from.to_string())) << c.text;
        EXPECT_EQ(to.to_string(), c.to.value_or(before_to.to_string())) << c.text;
        EXPECT_EQ(from.id, "ts_from");
        EXPECT_EQ(to.id, "ts_to");
    }
    // The row count is held between 10 and 10000; 1000 lies inside and passes unchanged.
    EXPECT_EQ(clamp_log_rows(5), 10);
    EXPECT_EQ(clamp_log_rows(20000), 10000);
    EXPECT_EQ(clamp_log_rows(1000), 1000);
}

TEST(LogReaders, DemoRepliesRead) {
    auto path = decode_log_path(test::read_fixture("demo/log-path.json"));
    ASSERT_TRUE(path && *path);
    auto files = decode_log_list(test::read_fixture("demo/log-list.json"));
    ASSERT_TRUE(files);
    // The demo fixtures must agree with each other: the file named by the log path is the last one
    // in the list.
    EXPECT_EQ(files->back().name, plain_file_name(**path));
    auto rows = decode_log_rows(test::read_fixture("demo/log-from-file.json"));
    ASSERT_TRUE(rows);
    EXPECT_NE(rows->find("FATAL:"), std::string::npos);
}

// An instance on the test agent, with its log tab shown in a headless window.
struct LogTabRoad : ::testing::Test {
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst;
    // The tab belongs to the instance, so this reference is good only while inst lives.
    LogTab& tab() { return *inst->log; }

    LogTabRoad() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->ticket = "t1";
        inst = std::make_shared<Instance>(
            NodeHeader({7, 3, 7, NodeType::Instance}, "i", "", net::make_address("127.0.0.1", 5432), agent),
            InstanceInfo{"/b", "/data", "", 5432, InstanceRole::Leader, false}, NodeWeak(), NodeWeak());
        inst->own_addr->host = "127.0.0.1";
        server.on_preset("log-path", {200, "OK", envelope(fmt::format(R"({{"log_path":"{}{}"}})", kDir, kCurrent))});
        server.on_preset("log-list", {200, "OK", envelope(kFiles)});
        server.on_preset("log-from-file", {200, "OK", envelope(string_json(kServerLog))});
    }
    // Waits for every request still in a slot, so that no reply is on its way when the server and
    // the instance are torn down. This body runs before the members are destroyed.
    ~LogTabRoad() override {
        for (auto* field : {&tab().path_request, &tab().files_request, &tab().rows_request})
            if (*field) test::wait_for_reply(**field);
    }

    // Counts from zero among the requests of one preset. The count goes down only on a matching
    // preset, since && skips the second test otherwise: nth 1 passes over the first match and
    // returns the second. Too few matches give an empty string.
    std::string body_of(std::string_view preset, std::size_t nth = 0) {
        for (const auto& r : server.requests())
            if (r.preset == preset && nth-- == 0) return r.body;
        return {};
    }
    std::size_t count_of(std::string_view preset) {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.preset == preset;
        return n;
    }
    // Polls as the panel does each frame until `done` (bounded).
    bool poll_until(const std::function<bool()>& done) {
        // The condition is tested before each poll, so one that already holds causes no further
        // poll. Polling is also what moves the work on: taking the path reply is what sends the
        // request for the rows.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            poll_log_requests(tab());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A failed request keeps its slot, so this never becomes true after a failure; tests that
    // expect one must wait on the slots they mean. There is no gap between path and rows, because
    // the poll that takes the path has already filled the rows slot.
    bool settled() { return !tab().path_request && !tab().files_request && !tab().rows_request; }
    // The rows request carries no conn_str, unlike the path and list requests. The default of 1000
    // is the row count a new tab sends.
    std::string rows_body(std::string_view from, std::string_view to, std::string_view path, int rows = 1000) {
        return fmt::format(R"({{"name":"log-from-file","params":{{"timestamp1":"{}","timestamp2":"{}",)"
                           R"("log_path":"{}","show_log_rows":{}}},"ticket":"t1"}})",
                           from, to, path, rows);
    }
};

TEST_F(LogTabRoad, OpeningTheTabListsFilesAndLoadsTheNamedLog) {
    // The range is noted before anything is picked, because picking a file changes it and the
    // first rows request must still carry the original one.
    const std::string built_from = tab().date_from.to_string(), built_to = tab().date_to.to_string();
    // Gluing midnight to the first ten characters, the date, must give the same text back: a new
    // tab starts at the beginning of a day.
    EXPECT_EQ(built_from.substr(0, 10) + " 00:00:00", built_from);
    EXPECT_EQ(tab().date_to.to_string(), inst->metrics->range.to.to_string()) << "one reading of the clock";
    select_tab(*inst, InstanceTab::Log);
    // Only the path and the list go out on opening. The rows cannot be asked for until the path
    // reply has been polled.
    ASSERT_TRUE(server.wait_for_requests(2));
    const std::string conn = R"("conn_str":{"host":"127.0.0.1","port":5432,"dbname":"velk","user":"velk"})";
    EXPECT_EQ(body_of("log-path"), R"({"name":"log-path",)" + conn + R"(,"ticket":"t1"})");
    EXPECT_EQ(body_of("log-list"), R"({"name":"log-list",)" + conn + R"(,"ticket":"t1"})");

    ASSERT_TRUE(poll_until([&] { return settled(); }));
    const std::string current = std::string(kDir) + std::string(kCurrent);
    EXPECT_EQ(body_of("log-from-file"), rows_body(built_from, built_to, current));
    EXPECT_EQ(tab().selected_file, kCurrent);
    EXPECT_EQ(tab().log_path, current);
    EXPECT_EQ(tab().log_text(), kServerLog);
    ASSERT_EQ(tab().files.size(), 3u);
    EXPECT_EQ(tab().files[0].size_text, "25.1 KiB");
    EXPECT_EQ(tab().files[1].size_text, "26 KiB");
    EXPECT_EQ(tab().files[2].size_text, "10.8 KiB");

    pick_log_file(tab(), tab().files[1]);
    // The fourth request in all: path, list, the first rows, and now the rows of the picked file.
    // Its path is the current one with the file name replaced, and its range comes from the file's
    // modification text.
    ASSERT_TRUE(server.wait_for_requests(4));
    EXPECT_EQ(body_of("log-from-file", 1),
              rows_body("2026-12-15 00:00:00", "2026-12-15 03:15:33",
                        std::string(kDir) + "postgresql-2026-12-15_031028.log"));
    ASSERT_TRUE(poll_until([&] { return settled(); }));

    pick_log_file(tab(), tab().files[2]);  // a blank for "T": only the selection moves
    EXPECT_EQ(tab().selected_file, kCurrent);
    // This is still the end set by the previous pick. Had the blank been accepted, it would read
    // 09:41:07.
    EXPECT_EQ(tab().date_to.to_string(), "2026-12-15 03:15:33");
    EXPECT_FALSE(tab().rows_request);
    EXPECT_EQ(count_of("log-from-file"), 2u);
    EXPECT_EQ(tab().view_generation, 0u) << "nothing drawn yet, nothing copied";
}

// The central panel of the default window (900 wide, the navigator at its
// default) and a narrower one: the rows wrap, nothing is drawn past the
// right edge, and the load button is there to press, in both languages.
TEST_F(LogTabRoad, ControlRowsFitTheWidthAndLoadStaysReachable) {
    select_tab(*inst, InstanceTab::Log);
    ASSERT_TRUE(poll_until([&] { return settled(); }));
    test::GuiHarness gui;
    // Two widths in two languages give four rounds, as the length of the labels decides where the
    // rows wrap.
    for (const float width : {700.0f, 400.0f})
        for (const info_rows::Language* lang : {&info_rows::english(), &info_rows::russian()}) {
            SCOPED_TRACE(::testing::Message() << width << " px, " << lang->code);
            const auto draw = [&] {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({width, 500});
                ui::Window w("##log_win");
                show_log_tab(tab(), *lang);
            };
            // ImGui knows the content size of a window only from the frame before, so a few frames
            // are drawn before it is measured.
            gui.frames(3, draw);
            ImGuiWindow* win = test::GuiHarness::window("##log_win");
            ASSERT_NE(win, nullptr);
            // The usable width is the window less its padding on both sides: 700 with a padding of
            // 8 leaves 684. The half pixel below allows for rounding.
            const float inner = win->Size.x - 2.0f * win->WindowPadding.x;
            EXPECT_LE(win->ContentSize.x, inner + 0.5f) << "nothing hangs past the edge";
            const std::size_t before = server.request_count();
            // ImGui takes the id from "###" onwards and ignores the label before it, so the same
            // id finds the button in both languages.
            gui.activate(test::GuiHarness::id_in("##log_win", {"###load"}), draw);
            ASSERT_TRUE(server.wait_for_requests(before + 1)) << "load is drawn and sends";
            EXPECT_EQ(server.requests().back().preset, "log-from-file");
            // The slot must be empty again before the next round, or its replies would mix with
            // this one's.
            ASSERT_TRUE(poll_until([&] { return settled(); }));
        }
}

TEST_F(LogTabRoad, ASecondClickWhilePendingTakesOnlyTheNewReplies) {
    std::atomic<int> paths{0}, lists{0};
    server.set_handler([&](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        // The first pair answers at once, the second later: a console that
        // read the dropped replies would show the first pair's content.
        if (r.preset == "log-path") {
            // The counter is read before it goes up, so only the first request sees zero. That one
            // is answered without delay, later ones after 100 ms.
            const bool first = paths++ == 0;
            return test::FixtureReply{200, "OK",
                                      envelope(first ? R"({"log_path":"/old/old.log"})" : R"({"log_path":"/new/new.log"})"),
                                      "application/json", std::chrono::milliseconds(first ? 0 : 100)};
        }
        if (r.preset == "log-list") {
            const bool first = lists++ == 0;
            return test::FixtureReply{
                200, "OK", envelope(first ? R"([{"name":"old.log","size":1,"modification":""}])" : "[]"),
                "application/json", std::chrono::milliseconds(first ? 0 : 100)};
        }
        // Other presets are left to the replies set up by the fixture, which is how the rows still
        // get their answer.
        return std::nullopt;
    });
    select_tab(*inst, InstanceTab::Log);
    // The first pair must have reached the server before the second click, since the handler tells
    // old from new by order of arrival.
    ASSERT_TRUE(server.wait_for_requests(2));
    select_tab(*inst, InstanceTab::Log);
    ASSERT_TRUE(server.wait_for_requests(4));
    ASSERT_TRUE(poll_until([&] { return settled(); }));
    EXPECT_EQ(tab().log_path, "/new/new.log");
    EXPECT_EQ(tab().selected_file, "new.log");
    EXPECT_TRUE(tab().files.empty());
    // A rows request for the old path would make this two: the dropped path reply must not set off
    // a load.
    EXPECT_EQ(count_of("log-from-file"), 1u);
}

TEST_F(LogTabRoad, ARelativeLogPathStaysRelative) {
    // The directory part is relative here. Picking another file must swap only the name and keep
    // "log/" in front, without making the path absolute.
    server.on_preset("log-path", {200, "OK", envelope(R"({"log_path":"log/postgresql-2026-12-15_031533.log"})")});
    request_log_list(tab());
    ASSERT_TRUE(poll_until([&] { return settled(); }));
    EXPECT_EQ(tab().selected_file, kCurrent);
    pick_log_file(tab(), tab().files[1]);
    ASSERT_TRUE(server.wait_for_requests(4));
    EXPECT_EQ(body_of("log-from-file", 1),
              rows_body("2026-12-15 00:00:00", "2026-12-15 03:15:33", "log/postgresql-2026-12-15_031028.log"));
}

TEST_F(LogTabRoad, AFailedListNeverHoldsBackTheRows) {
    server.on_preset("log-list", {404, "Not Found", "no handler"});
    tree::testing::LogCapture log("error");
    request_log_list(tab());
    // settled() would not do here, as the failed list keeps its slot. The wait ends once the path
    // and rows are taken and the list shows its error.
    ASSERT_TRUE(poll_until([&] {
        return !tab().path_request && !tab().rows_request && tab().files_request && tab().files_request->error;
    }));
    EXPECT_EQ(tab().log_text(), kServerLog);
    EXPECT_EQ(tab().files_request->error, "Not Found");
    // The marks come in a fixed order, the path first and the file list second.
    const auto marks = poll_log_requests(tab());
    EXPECT_EQ(marks[1].state, State::Failed) << "the icon stays";

    // The text is emptied by hand, so the check below can pass only if the rows are really loaded
    // again, with the failed list still in its slot.
    tab().set_log_text("");
    request_log_rows(tab());  // "Load"
    ASSERT_TRUE(poll_until([&] { return !tab().rows_request; }));
    EXPECT_EQ(tab().log_text(), kServerLog);
    std::size_t lines = 0;
    // Adds one for each line that matches exactly. The failed request was polled over and over by
    // then, so a total of one shows that it is logged only when it first fails.
    for (const std::string& l : log.lines()) lines += l == "velk::tree::instance::log log-list -> get_files - 404";
    EXPECT_EQ(lines, 1u) << "logged once, not every frame";
}

// Replies put into the requests by hand, for the failure paths.
struct LogReplies : ::testing::Test {
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    // A tab without an instance: the agent handle and the address are all it is given.
    LogTab tab;
    tree::testing::LogCapture log{"error"};
    LogReplies() {
        tab.agent = agent;
        tab.addr = net::make_address("127.0.0.1", 5432);
        agent->ticket = "t1";
        agent->port = 1;  // nothing listens: sends fail on their own, unread
    }
};

TEST_F(LogReplies, RefusalsAndBadBodiesAreTheTabsOwnErrors) {
    // Rows are taken only while a log path is known, so one is set before the reply is put in.
    tab.log_path = "/data/log/a.log";
    tab.rows_request = answered("log-from-file", http_reply(200, R"({"result_code":1,"output":"no such file"})"));
    const agent::ViewReply rows = poll_log_request(tab, LogRequest::Rows);
    // The refusal goes where the log would be shown, and the slot is emptied. The first poll says
    // DecodeFailed, later ones only Failed, so a caller can tell the new error from the one that
    // stays.
    EXPECT_EQ(rows.state, State::DecodeFailed);
    EXPECT_EQ(tab.log_text(), "no such file");
    EXPECT_FALSE(tab.rows_request);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"velk::tree::instance::log Log parse error: no such file",
                                                     "velk::tree::instance::log log-from-file -> no such file"}));
    // A refused log file is no reason to end the session or to raise a message.
    EXPECT_EQ(agent->ticket, "t1");
    EXPECT_TRUE(agent->messages.empty());
    EXPECT_EQ(poll_log_request(tab, LogRequest::Rows).state, State::Failed) << "its mark stays until the next load";

    log.clear();
    tab.log_path.reset();
    tab.path_request = answered("log-path", http_reply(200, envelope(R"("/data/log/a.log")")));
    EXPECT_EQ(poll_log_request(tab, LogRequest::Path).state, State::DecodeFailed);
    // Unlike the rows, a failed path request stays in its slot and keeps its error. Later polls
    // repeat the detail but log nothing, so three polls leave just two lines.
    for (int frame = 0; frame < 2; ++frame) {
        const agent::ViewReply kept = poll_log_request(tab, LogRequest::Path);
        EXPECT_EQ(kept.state, State::Failed);
        EXPECT_EQ(kept.detail, R"(invalid type: string "/data/log/a.log", expected struct Path)");
    }
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].starts_with("velk::tree::instance::log Log path parse error: invalid type"));
    request_log_list(tab);  // the tab clicked again
    // Asking for the list again puts a new request in the slot, and the old error goes with the
    // old request.
    EXPECT_FALSE(tab.path_request->error);

    // Not UTF-8: an error on its request, never a silent wait.
    const std::string not_utf8 = "{\"result_code\":0,\"output\":\"\xff\"}";
    tab.path_request = answered("log-path", http_reply(200, not_utf8));
    tab.files_request = answered("log-list", http_reply(200, not_utf8));
    const auto marks = poll_log_requests(tab);
    EXPECT_EQ(marks[0].detail, "reply body is not valid UTF-8");
    EXPECT_EQ(marks[1].detail, "reply body is not valid UTF-8");
    EXPECT_EQ(tab.path_request->error, "reply body is not valid UTF-8");
    EXPECT_EQ(tab.files_request->error, "reply body is not valid UTF-8");
    // The path was cleared above, and without one the rows reply would just wait instead of being
    // read.
    tab.log_path = "/a.log";
    tab.rows_request = answered("log-from-file", http_reply(200, not_utf8));
    EXPECT_EQ(poll_log_request(tab, LogRequest::Rows).state, State::DecodeFailed);
    EXPECT_EQ(tab.log_text(), "reply body is not valid UTF-8");
}

TEST_F(LogReplies, RepliesWaitForTheStateThatTakesThem) {
    // The tab was opened again while rows were on their way: they wait unread.
    tab.rows_request = answered("log-from-file", http_reply(200, envelope(R"("late rows")")));
    // No log path is known yet, so the poll neither reads the reply nor drops it, however often it
    // runs.
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(poll_log_request(tab, LogRequest::Rows).state, State::None);
    EXPECT_TRUE(tab.rows_request);
    EXPECT_EQ(tab.log_text(), "");

    tab.path_request = answered("log-path", http_reply(200, envelope(R"({"log_path":null})")));
    // A null path is a good reply and no failure, but there is nothing to load, so the waiting
    // rows request is not replaced.
    EXPECT_EQ(poll_log_request(tab, LogRequest::Path).state, State::Decoded);
    EXPECT_FALSE(tab.log_path);
    EXPECT_EQ(tab.rows_request->name, "log-from-file");
    EXPECT_EQ(tab.log_text(), "") << "no path named: nothing sent, the old rows still wait";

    // Both paths are accepted as they stand but have no plain file name, so the earlier selection
    // is cleared. A rows request is still sent for them.
    for (std::string_view odd : {"/", "/data/.."}) {
        tab.log_path.reset();
        tab.selected_file = "kept.log";
        tab.path_request = answered("log-path", http_reply(200, envelope(fmt::format(R"({{"log_path":"{}"}})", odd))));
        EXPECT_EQ(poll_log_request(tab, LogRequest::Path).state, State::Decoded);
        EXPECT_EQ(tab.log_path, odd);
        EXPECT_EQ(tab.selected_file, "");
        ASSERT_TRUE(tab.rows_request);
        // The old reply was complete and would decode at once as "late rows". Any other state
        // therefore shows that a new request took its slot.
        EXPECT_NE(poll_log_request(tab, LogRequest::Rows).state, State::Decoded) << "a new request replaced the old";
        EXPECT_EQ(tab.log_text(), "");
    }

    LogTab fresh;
    fresh.agent = agent;
    fresh.addr = tab.addr;
    auto files = decode_log_list(envelope(kFiles));
    // Without a log path there is no directory to put the name in. The selection and the range
    // still move, but nothing is sent.
    pick_log_file(fresh, (*files)[1]);  // before any log path is known
    EXPECT_EQ(fresh.selected_file, "postgresql-2026-12-15_031028.log");
    EXPECT_EQ(fresh.date_to.to_string(), "2026-12-15 03:15:33");
    EXPECT_FALSE(fresh.rows_request);
}

// Adds real frames to the road above. Drawing the tab also polls its requests, so these tests let
// frames move the replies along instead of calling the poll themselves.
struct LogTabDrawn : LogTabRoad {
    test::GuiHarness gui;
    ImVec2 view_min, view_max;
    ImRect visible;
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 700});
        ui::Window w("##log_tab");
        show_log_tab(tab(), info_rows::english());
        // ImGui reports the rectangle of the last item drawn, so this must come directly after the
        // tab, whose last item is the log view. The clip rectangle is read while the window is
        // still the current one.
        view_min = ImGui::GetItemRectMin();
        view_max = ImGui::GetItemRectMax();
        visible = ImGui::GetCurrentWindow()->InnerClipRect;
    };
    void type_into(std::string_view key, std::string_view typed) {
        // Asks ImGui to open the field for typing instead of pressing it. The request is acted on
        // in a following frame, hence the two frames before the text is typed; Enter then commits
        // the value.
        GImGui->NavNextActivateId = test::GuiHarness::id_in("##log_tab", {key});
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        gui.frames(2, draw);
        gui.type(typed, draw);
        gui.key(ImGuiKey_Enter, draw);
    }
    bool frames_until(const std::function<bool()>& done) {
        // The same bounded wait as poll_until, but each step draws a frame, so it also covers the
        // view taking over the text.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            gui.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(LogTabDrawn, RowsHighlightedReadOnlyAndLoadedOnDemand) {
    gui.frames(2, draw);
    gui.activate(test::GuiHarness::id_in("##log_tab", {"###load"}), draw);
    EXPECT_EQ(server.request_count(), 0u) << "no log path known: Load sends nothing";

    request_log_list(tab());
    // Equal generations mean that the view has copied the latest text. Settled requests alone
    // would not show that.
    ASSERT_TRUE(frames_until([&] { return settled() && tab().view_generation == tab().log_text_generation(); }));
    EXPECT_EQ(tab().view.text(), kServerLog);
    const text::CodeDocument& doc = tab().view.doc;
    const std::uint64_t taken = doc.generation();
    gui.frames(3, draw);
    EXPECT_EQ(doc.generation(), taken) << "the view takes the text once, not every frame";
    struct Word {
        std::string_view word;
        text::TokenKind kind;
    };
    for (const Word& w : {Word{"LOG:", text::TokenKind::Special}, Word{"WARNING:", text::TokenKind::Type},
                          Word{"ERROR:", text::TokenKind::Keyword}, Word{"FATAL:", text::TokenKind::Keyword}}) {
        // Finds the first place where the word occurs and looks up the span that covers it, so the
        // colour is checked on the level word itself.
        const std::size_t at = kServerLog.find(w.word);
        EXPECT_EQ(doc.spans()[doc.span_index_at(at)].kind, w.kind) << w.word;
    }

    // The click gives the view the focus, 20 pixels below its top edge. Typing tests that nothing
    // is inserted, Backspace that nothing is deleted.
    gui.click({(view_min.x + view_max.x) / 2, view_min.y + 20}, draw);
    gui.type("typed", draw);
    gui.key(ImGuiKey_Backspace, draw);
    gui.frames(2, draw);
    EXPECT_EQ(tab().view.text(), kServerLog);
    EXPECT_EQ(tab().log_text(), kServerLog);

    // Values outside 10 to 10000 are pulled to the nearer limit when committed: 5 becomes 10 and
    // 20000 becomes 10000. The 250 typed last is within range and goes out with the next load.
    type_into("##show_log_rows", "5");
    EXPECT_EQ(tab().show_log_rows, 10);
    type_into("##show_log_rows", "20000");
    EXPECT_EQ(tab().show_log_rows, 10000);
    type_into("##show_log_rows", "250");
    // Copies the end of the range set to midnight, then moves only the date, so the request must
    // start at 2026-12-01 00:00:00.
    tab().date_from = ui::TimePicker::start_of_day(tab().date_to);
    tab().date_from.date = std::chrono::year{2026} / 12 / 1;
    gui.activate(test::GuiHarness::id_in("##log_tab", {"###load"}), draw);
    ASSERT_TRUE(server.wait_for_requests(4));
    EXPECT_EQ(body_of("log-from-file", 1),
              rows_body("2026-12-01 00:00:00", tab().date_to.to_string(), std::string(kDir) + std::string(kCurrent),
                        250));
    ASSERT_TRUE(frames_until([&] { return settled(); }));
}

// The view fills the tab to its bottom; with a line wider than the tab its
// horizontal scroll bar still lies inside what the tab shows.
TEST_F(LogTabDrawn, LongLinesKeepTheirScrollBarInView) {
    // More than 3000 characters without a break cannot fit in a window 1200 wide, so the view has
    // to scroll sideways.
    const std::string wide = "2026-12-15 03:21:17.552 UTC [2318] app@shop ERROR:  " + std::string(3000, 'x') + "\n";
    server.on_preset("log-from-file", {200, "OK", envelope(string_json(wide))});
    gui.frames(2, draw);
    request_log_list(tab());
    ASSERT_TRUE(frames_until([&] { return settled() && tab().view_generation == tab().log_text_generation(); }));
    gui.frames(3, draw);
    const ImGuiWindow* view = nullptr;
    // ImGui names a child window after its parent, followed by a slash and its own name, so the
    // view is found by that prefix.
    for (const ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).starts_with("##log_tab/log_")) view = w;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ScrollbarX);
    EXPECT_GT(view->ScrollMax.x, 0.0f);
    EXPECT_LE(view_max.y, visible.Max.y + 0.5f) << "the scroll bar is cut off below the tab";
    // If the view were taller than the space left, the tab would get a vertical scroll bar of its
    // own.
    EXPECT_FALSE(ImGui::FindWindowByName("##log_tab")->ScrollbarY) << "the tab itself need not scroll";
}

TEST_F(LogTabDrawn, HostileFileNamesAndFailuresDrawSafely) {
    // The first name holds printf and fmt placeholders and the "##" and "###" marks that ImGui
    // treats as id syntax. The second is empty, and an empty label gives ImGui no id of its own.
    // Its size is the largest a 64-bit unsigned number can hold.
    server.on_preset("log-list", {200, "OK",
                                  envelope(R"([{"name":"%s%n##x###y{}","size":1,"modification":"x"},)"
                                           R"({"name":"","size":18446744073709551615,"modification":""}])")});
    server.on_preset("log-path", {500, "Internal Server Error", "%s ## {}"});
    request_log_list(tab());
    // The list is taken while the failed path keeps its slot. With no path known, no rows are
    // asked for either.
    ASSERT_TRUE(frames_until([&] { return !tab().files_request && tab().path_request && tab().path_request->error; }));
    EXPECT_EQ(tab().path_request->error, "Internal Server Error");
    // Set by hand, because the failed path reply selects no file, and the chooser should have the
    // odd name to show while closed as well.
    tab().selected_file = "%s%n##x###y{}";
    gui.activate(test::GuiHarness::id_in("##log_tab", {"##log_file"}), draw);  // the chooser opens
    gui.frames(3, draw);
    EXPECT_EQ(tab().files.size(), 2u);
    // 18446744073709551615 is one less than 2^64, and 2^64 / 2^60 is 16, so the rounded text is 16
    // EiB and the number must not overflow on the way.
    EXPECT_EQ(tab().files[1].size_text, "16 EiB");
}

}  // namespace
}  // namespace velk::tree::instance
