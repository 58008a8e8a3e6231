// The backup tab: its readers and texts, the list's selection rule, the road
// against the test agent (list, settings, new backups, the log) and the tab
// drawn headless (sections, table, clicks, log view).
#include "tree/instance/backup/decode.h"
#include "tree/instance/backup/panel.h"
#include "tree/instance/backup/requests.h"

#include "agent/decode.h"
#include "info_rows/language.h"
#include "json/writer.h"
#include "support/gui_harness.h"
#include "support/reply_wait.h"
#include "support/test_agent.h"
#include "support/text_capture.h"
#include "text/theme.h"
#include "tree/instance/instance.h"
#include "tree/instance/panel.h"
#include "tree/tree_test_support.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace velk::tree::instance::backup {
namespace {

using testing::envelope;

// As the agent lists a backup directory: a failed full backup, a full one,
// an incremental one on top of it, and a compressed full one.
constexpr std::string_view kFour = R"([
 {"identifier":"SB7Q01","status":{"Error":"archive_command failed: exit code 1"},"size":0,"compressed_size":null,
  "kind":{"Full":"stream"},"start_lsn":null,"start_time":"2026-12-12 02:00:00+00","end_time":"","parent":null,
  "comment":""},
 {"identifier":"SB8A11","status":"Done","size":1048576,"kind":{"Full":"stream"},"start_lsn":"0/5000028",
  "start_time":"2026-12-13 02:00:00+00","end_time":"2026-12-13 02:03:41+00","comment":"weekly"},
 {"identifier":"SB9C22","status":{"Done":null},"size":1048575,"kind":{"Incremental":"wal"},"start_lsn":"0/7000060",
  "start_time":"2026-12-14 02:00:00+00","end_time":"2026-12-14 02:00:52+00","parent":"SB8A11","comment":null},
 {"identifier":"SBAD33","status":"InProgress","size":5368709120,"compressed_size":1073741824,
  "kind":{"Full":"stream"},"start_lsn":"0/9000028","start_time":"2026-12-15 02:00:00+00","end_time":"",
  "parent":null,"comment":"nightly","extra":[1,2]}
])";

// A "backup-list" body: the array goes into "output" as a JSON text.
std::string list_body(std::string_view array) { return envelope(json::quoted(array)); }

// Gives a readable marker when the body decodes, so a case that should have failed shows up as a
// plain text mismatch.
std::string list_error(std::string_view body) {
    auto r = decode_backup_list(body);
    return r ? std::string("<decoded>") : r.error().text;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed decode the callers
// get an empty list, so they should check the size before indexing. The error text is streamed
// only on failure, when there is an error to read.
std::vector<BackupFile> four() {
    auto list = decode_backup_list(list_body(kFour));
    EXPECT_TRUE(list) << list.error().text;
    return list ? *list : std::vector<BackupFile>{};
}

// Covers the forms one field may take: a status as a bare name or as an object with one key, an
// optional field that is null or absent, and a null text that reads as empty. The unknown key
// "extra" in the fourth element is ignored.
TEST(BackupReaders, ListReadsEveryFieldAndItsLenientForms) {
    const std::vector<BackupFile> list = four();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].status, (BackupStatus{BackupStatus::Type::Error, "archive_command failed: exit code 1"}));
    EXPECT_EQ(list[0].start_lsn, "") << "null reads as the empty text";
    EXPECT_FALSE(list[0].compressed_size);
    EXPECT_FALSE(list[0].parent);
    EXPECT_EQ(list[1].status.type, BackupStatus::Type::Done);
    EXPECT_FALSE(list[1].compressed_size) << "absent";
    EXPECT_EQ(list[2].kind, (BackupKind{BackupKind::Type::Incremental, "wal"}));
    EXPECT_EQ(list[2].parent, "SB8A11");
    EXPECT_EQ(list[2].comment, "");
    EXPECT_EQ(list[2].status.type, BackupStatus::Type::Done) << "{\"Done\":null}";
    EXPECT_EQ(list[3].compressed_size, 1073741824u);
    EXPECT_EQ(list[3].status.type, BackupStatus::Type::InProgress);
    EXPECT_EQ(list[3].start_time, "2026-12-15 02:00:00+00") << "times are never reformatted";

    // The positional form, trailing optional fields left out of nothing.
    auto positional = decode_backup_list(list_body(
        R"([["P1","Cancelled",7,null,{"Full":"x"},"0/1","a","b","P0","c"]])"));
    // An element may also be an array, read by position: identifier, status, size, compressed
    // size, kind, start LSN, start time, end time, parent, comment. So "P0" lands in the parent
    // and "c" in the comment.
    ASSERT_TRUE(positional) << positional.error().text;
    EXPECT_EQ((*positional)[0].status.type, BackupStatus::Type::Cancelled);
    EXPECT_EQ((*positional)[0].parent, "P0");
    EXPECT_EQ((*positional)[0].comment, "c");

    // Statuses the console cannot read are Unknown, never a failed list.
    for (std::string_view status : {R"("error")", R"("Error")", R"("done")", "3", "null", R"({"Error":5})",
                                    R"({"Done":1})", R"({"Done":null,"Error":"x"})", R"({"Weird":null})", "[]"}) {
        // Each element also carries a number, an object and an array where the LSN and the times
        // expect text. The list must still decode, and the numeric LSN must read as the empty
        // text.
        const std::string array = std::string(R"([{"identifier":"a","status":)") + std::string(status) +
                                  R"(,"size":1,"kind":{"Full":""},"start_lsn":1,"start_time":{},"end_time":[],"comment":"c"}])";
        auto r = decode_backup_list(list_body(array));
        ASSERT_TRUE(r) << status << ": " << r.error().text;
        // A default status is Unknown with no text, so an unreadable payload such as the 5 in
        // {"Error":5} is dropped and not kept as an error message.
        EXPECT_EQ((*r)[0].status, BackupStatus{}) << status;
        EXPECT_EQ((*r)[0].start_lsn, "");
    }

    // White space inside and around the array is accepted, and an array without elements is a
    // valid list, not an error.
    auto empty = decode_backup_list(list_body(" [ ] \n"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(BackupReaders, ListFailures) {
    const std::string one_ok =
        R"({"identifier":"a","status":"Done","size":1,"kind":{"Full":""},"start_lsn":"","start_time":"","end_time":"","comment":""})";
    // Swaps the first occurrence of `from` in a valid element, so each case differs from a good
    // reply in one place. `from` must occur in `one_ok` exactly as written, or `replace` throws
    // std::out_of_range.
    auto with = [&](std::string_view from, std::string_view to) {
        std::string element = one_ok;
        element.replace(element.find(from), from.size(), to);
        return list_body("[" + element + "]");
    };
    struct Case {
        std::string body, error;
    };
    // The first case puts the array itself into "output", where this preset needs a JSON text. The
    // next ones break one field each, then the envelope around them. The last has a non-zero code,
    // and there the output itself becomes the error, with its line breaks and tab kept.
    const Case cases[] = {
        {envelope("[" + one_ok + "]"), "invalid type: sequence, expected a string"},
        {with(R"("kind":{"Full":""})", R"("kind":"Full")"), R"(invalid type: string "Full", expected enum BackupKind)"},
        {with(R"("kind":{"Full":""})", R"("kind":{"full":""})"),
         "unknown variant `full`, expected one of `Full`, `Incremental`"},
        {with(R"("kind":{"Full":""})", R"("kind":{"Full":1})"), "invalid type: integer `1`, expected a string"},
        {with(R"(,"comment":"")", ""), "missing field `comment`"},
        {with(R"("size":1)", R"("size":-1)"), "invalid value: integer `-1`, expected u64"},
        {with(R"("size":1)", R"("size":1.5)"), "invalid type: floating point `1.5`, expected u64"},
        {with(R"("size":1)", R"("size":null)"), "invalid type: null, expected u64"},
        {with(R"("identifier":"a")", R"("identifier":"a","identifier":"b")"), "duplicate field `identifier`"},
        {with(R"("identifier":"a")", R"("identifier":7)"), "invalid type: integer `7`, expected a string"},
        {with(R"("comment":"")", R"("comment":"","parent":3)"), "invalid type: integer `3`, expected a string"},
        {R"({"output":"[]"})", "No result code"},
        {R"({"result_code":1.5,"output":"[]"})", "No result code"},
        {R"([0])", "No result code"},
        {R"({"result_code":0})", "missing field `output`"},
        {R"({"result_code":3,"output":"backup dir \"/backups\" is locked\r\n\tby pid 7"})",
         "backup dir \"/backups\" is locked\r\n\tby pid 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(list_error(c.body), c.error) << c.body;
    // The reader's own wording for texts that are no single array.
    for (std::string_view output : {"", "  ", "[] []", "{}", "[1"})
        EXPECT_NE(list_error(list_body(output)), "<decoded>") << output;
}

TEST(BackupTexts, KindStatusAndSizes) {
    EXPECT_EQ(backup_kind_text({BackupKind::Type::Incremental, "wal"}), R"(Incremental("wal"))");
    EXPECT_EQ(backup_kind_text({BackupKind::Type::Full, "a\"b\\c\n\r\t\x01"}), R"(Full("a\"b\\c\n\r\t\u{1}"))");
    EXPECT_EQ(backup_kind_text({BackupKind::Type::Full, "Ёж 'x'"}), R"(Full("Ёж 'x'"))");
    EXPECT_EQ(backup_kind_text({BackupKind::Type::Full, "a\u00ad\u200bb\x7f"}), R"(Full("a\u{ad}\u{200b}b\u{7f}"))");
    EXPECT_EQ(backup_status_key({BackupStatus::Type::InProgress, {}}), "in_progress");
    EXPECT_EQ(backup_status_key({BackupStatus::Type::Error, "x"}), "error");
    EXPECT_EQ(backup_status_key({}), "unknown");

    struct Size {
        std::uint64_t bytes;
        std::string_view text;
    };
    // Units step by 1024 and show at most one decimal, with a trailing .0 dropped. The unit is
    // picked before rounding: 1048575 / 1024 is 1023.999, which rounds to "1024 KiB" and does not
    // move up to "1 MiB". 1000000000 / 1048576 is 953.67, shown as 953.7, and the largest 64-bit
    // value rounds to 16 EiB.
    for (const Size& s : {Size{0, "0 B"}, Size{512, "512 B"}, Size{1536, "1.5 KiB"}, Size{1048575, "1024 KiB"},
                          Size{1048576, "1 MiB"}, Size{1000000000, "953.7 MiB"},
                          Size{std::numeric_limits<std::uint64_t>::max(), "16 EiB"}}) {
        BackupFile b;
        b.size = s.bytes;
        b.compressed_size = s.bytes;
        const BackupRowTexts texts = backup_row_texts(b);
        EXPECT_EQ(texts.size, s.text);
        EXPECT_EQ(texts.compressed_size, s.text);
    }
    // A backup without a compressed size leaves the cell empty; "0 B" would claim a measured size
    // of zero.
    EXPECT_EQ(backup_row_texts(BackupFile{}).compressed_size, "");
}

TEST(BackupReaders, Settings) {
    // The decoder takes the agent because a refusal changes it. Starting with a ticket and a
    // closed login lets the end of the test see both change.
    agent::Agent agent;
    agent.ticket = "T";
    agent.login_open = false;
    auto ok = decode_backup_settings(agent, envelope(R"([{"name":"retention","setting":"7","short_desc":"Days kept"},
        {"name":"compress-level","setting":"3","short_desc":"","extra":1},{"name":"a","setting":"","short_desc":"x"}])"));
    ASSERT_TRUE(ok) << ok.error().text;
    ASSERT_EQ(ok->size(), 3u);
    EXPECT_EQ((*ok)[0], (BackupSetting{"retention", "7", "Days kept"}));
    EXPECT_EQ((*ok)[2].name, "a") << "reply order";

    struct Case {
        std::string body, error;
    };
    // Here "output" must be the array itself, the reverse of the backup list, so an array wrapped
    // in a string is an error. A result code given as a string counts as no code.
    const Case cases[] = {
        {envelope(R"("[]")"), R"(invalid type: string "[]", expected a sequence)"},
        {envelope(R"([{"name":"a","setting":"b"}])"), "missing field `short_desc`"},
        {envelope(R"([{"name":"a","setting":1,"short_desc":""}])"), "invalid type: integer `1`, expected a string"},
        {R"({"result_code":"0","output":[]})", "No result code"},
    };
    for (const Case& c : cases) {
        auto r = decode_backup_settings(agent, c.body);
        ASSERT_FALSE(r) << c.body;
        EXPECT_EQ(r.error().text, c.error);
    }
    EXPECT_EQ(agent.ticket, "T") << "only a refusal ends the session";

    // The output is a JSON text inside a string, so its inner quotes are stripped. The error gets
    // the code in front, "1: ticket expired", while the message stored on the agent keeps text and
    // code apart. The ticket is cleared and the login opens.
    auto refused = decode_backup_settings(agent, R"({"result_code":1,"output":"\"ticket expired\""})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "1: ticket expired");
    EXPECT_EQ(agent.messages, (std::vector<agent::Message>{{"ticket expired", 1}}));
    EXPECT_EQ(agent.ticket, "");
    EXPECT_TRUE(agent.login_open);
}

TEST(BackupList, ALoadKeepsAChoiceStillListed) {
    const std::vector<BackupFile> list = four();
    struct Case {
        std::optional<std::string> before;
        std::vector<BackupFile> reply;
        std::optional<std::string> after;
    };
    // A choice that is still listed stays. One that is gone, or none at all, becomes the last row,
    // SBAD33 here. An empty reply leaves the choice as it was, so "SB8A11" survives it and no
    // choice stays no choice.
    const Case cases[] = {
        {std::nullopt, list, "SBAD33"},
        {"SB8A11", list, "SB8A11"},
        {"GONE", list, "SBAD33"},
        {"SB8A11", {}, "SB8A11"},
        {std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        BackupPanel panel;
        panel.selected_backup = c.before;
        take_backup_list(panel, c.reply);
        EXPECT_EQ(panel.selected_backup, c.after) << c.before.value_or("none");
        EXPECT_EQ(panel.backups, c.reply);
        // The drawn texts are kept in a list beside the backups and matched by index, so both must
        // be replaced together and have the same length.
        EXPECT_EQ(panel.backup_texts.size(), c.reply.size());
    }
}

// Runs the stored demo replies through the same readers as live ones, so a change to a reader that
// no longer accepts them is caught here.
TEST(BackupReaders, DemoRepliesRead) {
    auto list = decode_backup_list(test::read_fixture("demo/backup-list.json"));
    ASSERT_TRUE(list) << list.error().text;
    EXPECT_GE(list->size(), 3u);
    agent::Agent agent;
    auto settings = decode_backup_settings(agent, test::read_fixture("demo/backup-settings.json"));
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_FALSE(settings->empty());
    for (std::string_view preset : {"backup-log", "backup-full", "backup-incremental"}) {
        // The log and both backup presets answer with a plain string, so they go through the
        // agent's general reader with `output_as_string` and need no decoder of their own.
        auto text = agent::decode_body_as<std::string>(&agent, agent::OnCode::EndSession,
                                                       test::read_fixture("demo/" + std::string(preset) + ".json"),
                                                       agent::output_as_string);
        ASSERT_TRUE(text) << preset;
        EXPECT_FALSE(text->empty()) << preset;
    }
}

// An instance at 127.0.0.1:5432 on the test agent, its backup tab drawn in a
// headless window.
struct BackupTab : ::testing::Test {
    // Declared first and therefore destroyed last: the agent handle, the instance and the harness
    // are gone before the server goes.
    test::TestAgent server;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    std::shared_ptr<Instance> inst;
    test::GuiHarness gui;
    // The fixed position and size keep the layout the same from frame to frame, so a point
    // computed by `cell` still lies on the same cell when the mouse gets there.
    std::function<void()> draw = [this] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 760});
        ui::Window w("##backup_tab");
        show_backup_tab(panel(), info_rows::english());
    };
    BackupPanel& panel() { return *inst->backup; }

    BackupTab() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->ticket = "T";
        agent->login_open = false;
        // The two directories and the port given here are the values the tests later expect in the
        // bodies of the list and backup requests.
        inst = std::make_shared<Instance>(
            NodeHeader({7, 3, 7, NodeType::Instance}, "i", "", net::make_address("127.0.0.1", 5432), agent),
            InstanceInfo{"/backups", "/var/lib/kvb/15/main", "", 5432, InstanceRole::Leader, false}, NodeWeak(),
            NodeWeak());
        inst->own_addr->host = "127.0.0.1";
        // These are the default replies. A test that needs another one registers the preset again,
        // and requests sent after that get the new reply.
        server.on_preset("backup-list", {200, "OK", list_body(kFour)});
        server.on_preset("backup-settings",
                         {200, "OK", envelope(R"([{"name":"retention","setting":"7","short_desc":"Days kept"}])")});
        server.on_preset("backup-log", {200, "OK", envelope(R"("INFO: backup SBAD33 completed\n")")});
        server.on_preset("backup-full", {200, "OK", envelope(R"("INFO: full backup started")")});
        server.on_preset("backup-incremental", {200, "OK", envelope(R"("INFO: incremental backup started")")});
    }
    // Waits for replies still on their way before the members go. A request that holds an error
    // has had its outcome and merely stays in the panel as a mark, so it is skipped.
    ~BackupTab() override {
        for (auto* field : {&panel().list_request, &panel().settings_request, &panel().log_request})
            if (*field && !(*field)->error) test::wait_for_reply(**field);
    }

    // Requests sent close together can be recorded in either order, so they are sorted by
    // connection number. The stable sort keeps requests with the same number in the order they
    // were recorded.
    std::vector<test::RecordedRequest> in_sending_order() {
        auto requests = server.requests();
        std::stable_sort(requests.begin(), requests.end(),
                         [](const auto& a, const auto& b) { return a.connection < b.connection; });
        return requests;
    }
    // `nth` counts from 0 among requests of this preset; it goes down only on a match, because the
    // preset is compared first. With 1, the first match lowers it to 0 and the second is returned.
    // An empty result means there is no such request yet, which `wait_for_preset` relies on.
    std::string body_of(std::string_view preset, std::size_t nth = 0) {
        for (const auto& r : in_sending_order())
            if (r.preset == preset && nth-- == 0) return r.body;
        return {};
    }
    // The time limit turns a reply that does not come into a failed assertion instead of a hang.
    // The short sleep leaves the transfer time to make progress between frames.
    bool frames_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            gui.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool wait_for_preset(std::string_view preset) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (body_of(preset).empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A failed request stays set with its error, so this remains false after a failure. Wait on it
    // only where all the requests are expected to succeed.
    bool settled() { return !panel().list_request && !panel().settings_request && !panel().log_request; }
    // Finds items placed directly in the window. Those inside a section's id scope hash
    // differently and need `activate_in`, which puts the section's key in front.
    void activate(std::string_view key) { gui.activate(test::GuiHarness::id_in("##backup_tab", {key}), draw); }
    void activate_in(std::string_view section, std::string_view key) {
        gui.activate(test::GuiHarness::id_in("##backup_tab", {section, key}), draw);
    }

    // The centre of a body cell of the backup table, from its last frame.
    ImVec2 cell(int row, int column, float x_offset = -1.0f) {
        ImGuiTable* table = nullptr;
        // Opening the same window a second time within the frame appends to it. Pushing the
        // section's id again then makes GetID give the id under which the tab created its table.
        gui.frame([&] {
            draw();
            ui::Window w("##backup_tab");
            ui::Id section{"backup_list"};
            table = ImGui::TableFindByID(ImGui::GetID("##backups"));
        });
        EXPECT_NE(table, nullptr);
        if (!table) return {};
        // A row is one text line plus the padding above and below it, and the header takes the
        // first row. With a line of 13 and a padding of 2 the pitch is 17, so body row 1 has its
        // centre 2 * 17 + 8.5 = 42.5 below the table's top. This holds while rows are one line
        // high and the table is not scrolled down.
        const float pitch = ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().CellPadding.y;
        const ImGuiTableColumn& col = table->Columns[column];
        // A negative offset means the middle of the column. Otherwise it counts from the left
        // edge, which is how the tests hit text that is shorter than its column.
        const float x = x_offset < 0 ? (col.MinX + col.MaxX) / 2 : col.MinX + x_offset;
        return {x, table->OuterRect.Min.y + pitch * static_cast<float>(row + 1) + pitch / 2};
    }
};

TEST_F(BackupTab, TheTabClickAsksForTheListThenTheSettings) {
    EXPECT_FALSE(panel().settings_open);
    EXPECT_TRUE(panel().backups_open);
    // Choosing the tab sends both requests without a frame being drawn. The count is checked again
    // below so that a third request would fail the test.
    select_tab(*inst, InstanceTab::Backup);
    ASSERT_TRUE(server.wait_for_requests(2));
    const auto sent = in_sending_order();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, R"({"name":"backup-list","params":{"backups_dir":"/backups"},"ticket":"T"})");
    EXPECT_EQ(sent[1].body, R"({"name":"backup-settings","conn_str":{"host":"127.0.0.1","port":5432,)"
                            R"("dbname":"velk","user":"velk"},"ticket":"T"})");
    EXPECT_EQ(sent[0].path, "/run-preset");
    ASSERT_TRUE(frames_until([&] { return settled(); }));
    EXPECT_EQ(panel().settings, (std::vector<BackupSetting>{{"retention", "7", "Days kept"}}));
    EXPECT_EQ(panel().selected_backup, "SBAD33");

    // Without a ticket the field is left out of the body altogether; it is not sent as an empty
    // string.
    agent->ticket.clear();
    // Forgets the first pair, so that `body_of` and `wait_for_preset` can only find the requests
    // made by the refresh.
    server.clear_requests();
    inst->refresh();
    ASSERT_TRUE(wait_for_preset("backup-list") && wait_for_preset("backup-settings"));
    EXPECT_EQ(body_of("backup-list"), R"({"name":"backup-list","params":{"backups_dir":"/backups"}})");
    EXPECT_EQ(body_of("backup-settings").find("ticket"), std::string::npos);
    ASSERT_TRUE(frames_until([&] { return settled(); }));
}

TEST_F(BackupTab, TableShowsTheBackupsAndClicksChoose) {
    fetch_backup_list(panel());
    ASSERT_TRUE(frames_until([&] { return !panel().list_request; }));
    std::string shown;
    gui.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1200, 760});
        ui::Window w("##backup_tab");
        shown = test::capture_text([&] { show_backup_tab(panel(), info_rows::english()); });
    });
    // The capture joins cells with bars, so an empty cell shows as two bars in a row. In the
    // SB7Q01 line both the compressed size and the start LSN are empty. SB9C22 shows 1024 KiB
    // because it is one byte short of 1 MiB.
    for (std::string_view text :
         {"| ID | Parent | Kind | Status | Size | Compressed | Start LSN | Start Time | End Time | Comment |",
          R"(| SB9C22 | SB8A11 | Incremental("wal") | Done | 1024 KiB | | 0/7000060 |)",
          R"(| SB8A11 | | Full("stream") | Done | 1 MiB | | 0/5000028 |)",
          R"(| SBAD33 | | Full("stream") | In Progress | 5 GiB | 1 GiB | 0/9000028 |)",
          "| SB7Q01 | | Full(\"stream\") | Error | 0 B | | | 2026-12-12"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
    EXPECT_EQ(panel().selected_backup, "SBAD33") << "the last row";

    // The error text under the pointer, only for the Error status.
    auto tooltip_shown = [] {
        // A tooltip's window stays known to ImGui after it was shown once, so the later checks
        // need `Active` and not just a window that exists.
        ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
        return tip && tip->Active;
    };
    // Rows and columns count from 0 in reply order: row 0 is the failed SB7Q01 and column 3 its
    // status. The checks after it move to the status of a good backup and then to another column
    // of the failed one, and neither may show the tooltip.
    gui.move_mouse(cell(0, 3, 8.0f));
    gui.frames(2, draw);
    EXPECT_TRUE(tooltip_shown());
    gui.move_mouse(cell(1, 3, 8.0f));
    gui.frames(2, draw);
    EXPECT_FALSE(tooltip_shown());
    gui.move_mouse(cell(0, 2));
    gui.frames(2, draw);
    EXPECT_FALSE(tooltip_shown());

    gui.click(cell(1, 6), draw);
    EXPECT_EQ(panel().selected_backup, "SB8A11") << "a click anywhere in the row";
    // The comment column starts in view; the table scrolls sideways for the rest.
    gui.click(cell(0, 9, 8.0f), draw);
    EXPECT_EQ(panel().selected_backup, "SB7Q01");
    // Row 2 is SB9C22, whose parent is SB8A11. The choice was SB7Q01 until now, so SB8A11 can only
    // come from the link itself.
    gui.click(cell(2, 1, 8.0f), draw);
    EXPECT_EQ(panel().selected_backup, "SB8A11") << "the parent link picks the parent, not its row";

    // A refresh keeps the choice while it is listed, the last row once gone.
    server.clear_requests();
    activate_in("backup_list", "###backups_refresh");
    ASSERT_TRUE(server.wait_for_requests(1));
    ASSERT_TRUE(frames_until([&] { return !panel().list_request; }));
    EXPECT_EQ(panel().selected_backup, "SB8A11");
    server.on_preset("backup-list",
                     {200, "OK", list_body(R"([{"identifier":"SC0001","status":"Done","size":1,"kind":{"Full":""},)"
                                           R"("start_lsn":"","start_time":"","end_time":"","comment":""}])")});
    // The new reply lists SC0001 alone, so this choice is gone after the load and the last row
    // takes its place.
    panel().selected_backup = "SB9C22";
    fetch_backup_list(panel());
    ASSERT_TRUE(frames_until([&] { return !panel().list_request; }));
    EXPECT_EQ(panel().selected_backup, "SC0001");
}

TEST_F(BackupTab, ListFailuresKeepTheListAndTheirMark) {
    fetch_backup_list(panel());
    ASSERT_TRUE(frames_until([&] { return !panel().list_request; }));
    const std::vector<BackupFile> good = panel().backups;
    ASSERT_EQ(good.size(), 4u);
    // Started after the good load, so the captured lines belong to the failures below.
    tree::testing::LogCapture log("error");

    // The reply holds an escaped backslash followed by an r. Unescaping it once leaves those two
    // characters in the error, while a second pass would turn them into a carriage return.
    server.on_preset("backup-list", {200, "OK", R"({"result_code":3,"output":"dir \"/backups\" is locked\\r"})"});
    fetch_backup_list(panel());
    ASSERT_TRUE(frames_until([&] { return panel().list_request && panel().list_request->error; }));
    EXPECT_EQ(panel().list_request->error, "dir \"/backups\" is locked\\r") << "unescaped once, never quoted";
    // A refused list does not end the session: the ticket stays and the agent gets no message. The
    // settings and backup presets behave differently and clear the ticket.
    EXPECT_EQ(agent->ticket, "T");
    EXPECT_TRUE(agent->messages.empty());
    EXPECT_EQ(panel().backups, good);

    server.on_preset("backup-list", {200, "OK", list_body(R"([{"identifier":"x"}])")});
    fetch_backup_list(panel());
    ASSERT_TRUE(frames_until([&] { return panel().list_request && panel().list_request->error; }));
    EXPECT_EQ(panel().list_request->error, "missing field `status`");
    gui.frames(3, draw);
    EXPECT_TRUE(panel().list_request && panel().list_request->error) << "kept until the next request";

    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the reply is turned down with the fixed
    // text before its content matters.
    server.on_preset("backup-list", {200, "OK", "\xff\xfe"});
    fetch_backup_list(panel());
    ASSERT_TRUE(frames_until([&] { return panel().list_request && panel().list_request->error; }));
    EXPECT_EQ(panel().list_request->error, agent::kNotUtf8);

    // For an HTTP failure the mark shows the reason phrase, not the body, so "no such preset" does
    // not appear.
    server.on_preset("backup-list", {404, "Not Found", "no such preset"});
    fetch_backup_list(panel());
    ASSERT_TRUE(frames_until([&] { return panel().list_request && panel().list_request->error; }));
    EXPECT_EQ(panel().list_request->error, "Not Found");
    gui.frames(3, draw);
    EXPECT_EQ(panel().list_request->error, "Not Found");
    EXPECT_EQ(panel().backups, good);
    // The two kinds of failure are logged differently: an HTTP failure gives the step and the
    // status number, a decoding failure gives the decoder's text.
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "velk::tree::instance::backup backup-list -> get_list - 404"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "velk::tree::instance::backup backup-list -> missing field `status`"),
              lines.end());

    // A reply that decodes clears the error mark and replaces the four backups kept so far, even
    // though it lists none.
    server.on_preset("backup-list", {200, "OK", list_body("[]")});
    activate_in("backup_list", "###backups_refresh");
    ASSERT_TRUE(frames_until([&] { return !panel().list_request; }));
    EXPECT_TRUE(panel().backups.empty());
    EXPECT_EQ(panel().selected_backup, "SBAD33") << "an empty list keeps the choice";
    const std::string shown = [&] {
        std::string out;
        gui.frame([&] {
            ui::Window w("##backup_tab");
            out = test::capture_text([&] { show_backup_tab(panel(), info_rows::english()); });
        });
        return out;
    }();
    EXPECT_NE(shown.find("List is empty"), std::string::npos) << shown;
}

TEST_F(BackupTab, BackupButtonsSendTheOptionsAndClearThem) {
    // The items must have been drawn before they can be activated by id.
    gui.frames(2, draw);
    activate("###compression");
    EXPECT_TRUE(panel().compress);
    // Activates the field through ImGui's keyboard navigation state. PreferInput asks for text
    // editing, so the characters typed after the next two frames go into the comment.
    GImGui->NavNextActivateId = test::GuiHarness::id_in("##backup_tab", {"##comment"});
    GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    gui.frames(2, draw);
    gui.type("nightly", draw);
    gui.key(ImGuiKey_Enter, draw);
    EXPECT_EQ(panel().comment, "nightly");
    activate("###full");
    ASSERT_TRUE(server.wait_for_requests(1));
    // The compression option travels as the text of a command line flag, and as an empty string
    // when it is off, as the second request shows. The key stays in the body either way.
    EXPECT_EQ(body_of("backup-full"),
              R"({"name":"backup-full","params":{"backups_dir":"/backups","data_directory":"/var/lib/kvb/15/main",)"
              R"("port":5432,"compress":"--compress","comment":"nightly"},"ticket":"T"})");
    // Checked before a frame has drawn the reply, so the options are cleared when the request is
    // sent and do not wait for its success. The next backup starts with both unset.
    EXPECT_FALSE(panel().compress);
    EXPECT_EQ(panel().comment, "");
    ASSERT_TRUE(frames_until([&] { return !panel().log_request; }));
    EXPECT_EQ(panel().log_output(), "INFO: full backup started");

    // An empty data directory does not hold the backup back and is sent as an empty string, unlike
    // the ticket, which is left out when empty.
    panel().data_dir.clear();
    activate("###incremental");
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(body_of("backup-incremental"),
              R"({"name":"backup-incremental","params":{"backups_dir":"/backups","data_directory":"",)"
              R"("port":5432,"compress":"","comment":""},"ticket":"T"})");
    ASSERT_TRUE(frames_until([&] { return !panel().log_request; }));
}

// The central panel of the default window: with the backup list open the
// sections above take the height, yet the log opens several lines high
// (the tab scrolls to it), and the maintenance row wraps instead of
// reaching past the right edge, in both languages.
TEST_F(BackupTab, InTheDefaultWindowTheLogReadsAndNoRowReachesPastTheEdge) {
    fetch_backup_list(panel());
    fetch_backup_log(panel());
    ASSERT_TRUE(frames_until([&] { return settled(); }));
    ASSERT_TRUE(panel().selected_backup) << "the row of the selected backup shows";
    for (const info_rows::Language* lang : {&info_rows::english(), &info_rows::russian()}) {
        SCOPED_TRACE(lang->code);
        // Uses a window name of its own, so the size and scroll position of the fixture's usual
        // window play no part.
        const auto small = [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({690, 380});
            ui::Window w("##backup_small");
            show_backup_tab(panel(), *lang);
        };
        // ImGui lays out a frame with content sizes measured in the one before, so wrapping and
        // scrolling need a few frames to settle.
        gui.frames(3, small);
        ImGuiWindow* tab = test::GuiHarness::window("##backup_small");
        ImGuiWindow* log = nullptr;
        // ImGui names a child window after its parent, a slash, its own name and an id, so "/log_"
        // picks out the child called log. Comparing the parent leaves out children nested deeper.
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && w->ParentWindow == tab && std::string_view(w->Name).find("/log_") != std::string_view::npos)
                log = w;
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(log, nullptr);
        EXPECT_GE(log->Size.y, 6.0f * ImGui::GetTextLineHeight()) << "the log reads, not half a line";
        // The usable width is the window less its padding on both sides and the vertical
        // scrollbar: with a padding of 8 and a scrollbar of 14, 690 leaves 660. The half pixel
        // below allows for rounding.
        const float inner = tab->Size.x - 2.0f * tab->WindowPadding.x - tab->ScrollbarSizes.x;
        EXPECT_LE(tab->ContentSize.x, inner + 0.5f) << "no row reaches past the edge";
    }
}

TEST_F(BackupTab, OnlyTheOperationStartedLastReachesTheLog) {
    // The delay makes the first operation's reply arrive after that of the log request started
    // later, the order in which a late reply could overwrite a newer text.
    server.on_preset("backup-full", {200, "OK", envelope(R"("full output")"), "application/json",
                                     std::chrono::milliseconds(300)});
    gui.frames(2, draw);
    activate("###full");
    activate("###log_refresh");
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(body_of("backup-log"), R"({"name":"backup-log","params":{"backups_dir":"/backups"},"ticket":"T"})");
    ASSERT_TRUE(frames_until([&] { return !panel().log_request; }));
    EXPECT_EQ(panel().log_output(), "INFO: backup SBAD33 completed\n");
    // Without this wait the checks below could pass merely because the slow reply had not arrived
    // yet.
    ASSERT_TRUE(test::wait_for_transfers_done()) << "the dropped reply has come and gone";
    gui.frames(3, draw);
    EXPECT_EQ(panel().log_output(), "INFO: backup SBAD33 completed\n");
    EXPECT_EQ(panel().log_view.text(), "INFO: backup SBAD33 completed\n");
    // The view copies the log when its generation number differs from the panel's. Frames without
    // a new text must leave the number alone, or the text would be copied in each of them.
    const std::uint64_t generation = panel().log_output_generation();
    gui.frames(3, draw);
    EXPECT_EQ(panel().log_view_generation, generation) << "copied once per new text";

    server.on_preset("backup-log", {200, "OK", envelope(R"("")")});
    fetch_backup_log(panel());
    ASSERT_TRUE(frames_until([&] { return !panel().log_request; }));
    EXPECT_EQ(panel().log_output(), "") << "an empty output replaces a longer one";
}

TEST_F(BackupTab, LogFailuresKeepTheLogRowUsable) {
    tree::testing::LogCapture log("error");
    server.on_preset("backup-log", {500, "Internal Server Error", "boom"});
    panel().set_log_output("earlier");
    fetch_backup_log(panel());
    ASSERT_TRUE(frames_until([&] { return panel().log_request && panel().log_request->error; }));
    EXPECT_EQ(panel().log_request->error, "Internal Server Error");
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "velk::tree::instance::backup backup-log -> get_log - 500"),
              lines.end());
    // The view takes over the log text while drawing, so frames must run before its text can be
    // compared.
    gui.frames(2, draw);
    EXPECT_EQ(panel().log_view.text(), "earlier") << "the view stays drawn under the mark";

    server.on_preset("backup-log", {200, "OK", envelope(R"("back again")")});
    // The failed request has been counted already; without clearing it the wait below would end
    // before the button's request was sent.
    server.clear_requests();
    activate("###log_refresh");
    ASSERT_TRUE(server.wait_for_requests(1)) << "the refresh stays usable while the error is kept";
    ASSERT_TRUE(frames_until([&] { return !panel().log_request; }));
    EXPECT_EQ(panel().log_output(), "back again");

    // A refused backup ends the session as refused settings do: the message is stored, the ticket
    // cleared and the login opened. The log keeps its last text, since the refusal goes to the
    // error mark.
    server.on_preset("backup-full", {200, "OK", R"({"result_code":1,"output":"\"not permitted\""})"});
    start_backup(panel(), BackupKind::Type::Full);
    ASSERT_TRUE(frames_until([&] { return panel().log_request && panel().log_request->error; }));
    EXPECT_EQ(panel().log_request->error, "1: not permitted");
    EXPECT_EQ(agent->messages, (std::vector<agent::Message>{{"not permitted", 1}}));
    EXPECT_EQ(agent->ticket, "");
    EXPECT_TRUE(agent->login_open);
    EXPECT_EQ(panel().log_output(), "back again");
}

TEST_F(BackupTab, SettingsSectionRowsFailuresAndTheLogTheme) {
    // This section starts closed, so it has to be opened before its rows are drawn and can be
    // captured.
    panel().settings_open = true;
    server.on_preset("backup-settings", {200, "OK", envelope(R"([{"name":"b","setting":"2","short_desc":"second"},
        {"name":"a","setting":"1","short_desc":"first"}])")});
    fetch_backup_settings(panel());
    ASSERT_TRUE(frames_until([&] { return !panel().settings_request; }));
    ASSERT_EQ(panel().settings.size(), 2u);
    EXPECT_EQ(panel().settings[0].name, "b") << "reply order";

    auto shown = [&] {
        std::string out;
        gui.frame([&] {
            ui::Window w("##backup_tab");
            out = test::capture_text([&] { show_backup_tab(panel(), info_rows::english()); });
        });
        return out;
    };
    std::string text = shown();
    for (std::string_view part : {"127.0.0.1:5432", "Data Directory /var/lib/kvb/15/main", "Backup Directory /backups",
                                  "Name", "Description", "| b | 2 | second |", "| a | 1 | first |"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // An empty data directory removes its whole row, label included.
    panel().data_dir.clear();
    EXPECT_EQ(shown().find("Data Directory"), std::string::npos);

    const auto kept = panel().settings;
    // The first body has the array inside a string, the second an element without its description.
    // Both are decoding failures, so the earlier settings stay and the ticket is kept.
    for (std::string_view body : {std::string_view(R"({"result_code":0,"output":"[]"})"),
                                  std::string_view(R"({"result_code":0,"output":[{"name":"a","setting":"1"}]})")}) {
        server.on_preset("backup-settings", {200, "OK", std::string(body)});
        activate_in("backup_settings", "###settings_refresh");
        ASSERT_TRUE(frames_until([&] { return panel().settings_request && panel().settings_request->error; }));
        EXPECT_EQ(panel().settings, kept) << body;
    }
    EXPECT_EQ(panel().settings_request->error, "missing field `short_desc`");
    EXPECT_EQ(agent->ticket, "T");
    // This output has no inner quotes, unlike the refusals in the other tests, and is taken as it
    // stands: "1: expired".
    server.on_preset("backup-settings", {200, "OK", R"({"result_code":1,"output":"expired"})"});
    fetch_backup_settings(panel());
    ASSERT_TRUE(frames_until([&] { return panel().settings_request && panel().settings_request->error; }));
    EXPECT_EQ(panel().settings_request->error, "1: expired");
    EXPECT_EQ(agent->ticket, "");
    EXPECT_TRUE(agent->login_open);

    // The log view in the theme of the window: dark, then light.
    panel().set_log_output("ERROR: x\n");
    // Looks for the palette's exact background colour among the vertices of the last rendered
    // frame. With no draw data it reports false.
    auto uses_bg = [&](bool dark) {
        const text::Rgba bg = text::palette_for(dark).bg;
        const ImU32 colour = IM_COL32(bg.r, bg.g, bg.b, bg.a);
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
                if (v.col == colour) return true;
        return false;
    };
    ImGui::StyleColorsDark();
    gui.frames(2, draw);
    EXPECT_TRUE(uses_bg(true));
    EXPECT_FALSE(uses_bg(false));
    ImGui::StyleColorsLight();
    // A single frame must be enough here, so the view has to pick its palette from the current
    // style each time it is drawn and may not keep the dark one.
    gui.frame(draw);
    EXPECT_TRUE(uses_bg(false)) << "in the next frame";
    ImGui::StyleColorsDark();
}

TEST_F(BackupTab, HostileTextsAndACollapsedWindowDrawSafely) {
    // Holds printf conversions, fmt braces, ImGui's ## and ### id markers, a NUL and a line break.
    // A text used as a format string or as a bare label would be misread, cut short or give
    // clashing ids.
    const std::string hostile = R"([{"identifier":"%s%n##x###y{}","status":{"Error":"%s ## {}"},"size":1,)"
                                R"("kind":{"Incremental":"%n\u0000"},"start_lsn":"###","start_time":"{}",)"
                                R"("end_time":"%d","parent":"##p","comment":"a\nb"}])";
    server.on_preset("backup-list", {200, "OK", list_body(hostile)});
    server.on_preset("backup-settings", {200, "OK", envelope(R"([{"name":"%s##","setting":"{}","short_desc":"###"}])")});
    panel().settings_open = true;
    panel().addr->host = "127.0.0.1";
    fetch_backup_list(panel());
    fetch_backup_settings(panel());
    ASSERT_TRUE(frames_until([&] { return settled(); }));
    ASSERT_EQ(panel().backups.size(), 1u);
    EXPECT_EQ(panel().backup_texts[0].kind, R"(Incremental("%n\u{0}"))") << "the NUL is shown escaped";
    gui.move_mouse(cell(0, 3));
    gui.frames(3, draw);
    gui.click(cell(0, 1, 4.0f), draw);
    // The parent link chooses the name it shows even though no listed backup has it, and the
    // leading ## neither hides the link nor changes the stored text.
    EXPECT_EQ(panel().selected_backup, "##p");
    // Collapsed and then tiny: nothing to draw into, nothing unbalanced.
    auto tiny = [this] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({40, 30});
        ui::Window w("##backup_tab_tiny");
        show_backup_tab(panel(), info_rows::english());
    };
    gui.frames(3, tiny);
    ImGui::SetNextWindowCollapsed(true);
    gui.frames(3, tiny);
}

}  // namespace
}  // namespace velk::tree::instance::backup
