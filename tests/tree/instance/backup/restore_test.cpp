// The restore rows: the directory check and its replies, the restore bodies
// of both modes, the confirmation, and the snapshot that makes a restore
// send exactly what was checked.
#include "tree/instance/backup/operations.h"
#include "tree/instance/backup/requests.h"
#include "tree/instance/backup/restore.h"

#include "agent/decode.h"
#include "backup_fixture.h"
#include "support/refusing_port.h"
#include "support/reply_wait.h"

namespace velk::tree::instance::backup {
namespace {

using testing::BackupSection;
using testing::kOther;
using testing::kSelected;
using testing::string_json;
using tree::testing::envelope;
using tree::testing::http_reply;
using Kind = BackupPanel::DirListing::Kind;
using Mode = BackupPanel::RestoreMode;

constexpr std::string_view kTarget = "/var/lib/kvb/15/restore";
// Has more than the total line, so it must lead to the confirmation; the newlines let the tests
// see that the text is kept as received.
constexpr std::string_view kListing =
    "total 8\ndrwx------ 2 kvb kvb 4096 Dec 15 03:12 .\ndrwxr-xr-x 5 kvb kvb 4096 Dec 15 03:12 ..\n"
    "-rw------- 1 kvb kvb    3 Dec 15 03:12 PG_VERSION\n";

// Builds the expected body of a restore to the last LSN. Doubled braces are fmt's way to write
// one. The values go in unescaped, so ids and directories passed here must not contain quotes or
// backslashes. to_last_lsn is a single space with the box unticked and "--target-lsn=latest" with
// it ticked.
std::string restore_body(std::string_view id, std::string_view dir, std::string_view to_last_lsn) {
    return fmt::format(R"({{"name":"backup-restore","params":{{"backups_dir":"/backups","backup_id":"{}",)"
                       R"("target_data_directory":"{}","to_last_lsn":"{}"}},"ticket":"T"}})",
                       id, dir, to_last_lsn);
}

// Starts with a target directory filled in and both restore presets answering with success. The
// directory check gets no reply here: its outcome decides which road Apply takes, so the tests
// choose it themselves.
struct RestoreRows : BackupSection {
    RestoreRows() {
        panel.target_dir = std::string(kTarget);
        server.on_preset("backup-restore", {200, "OK", envelope(R"("INFO: restore completed")")});
        server.on_preset("backup-restore-pitr", {200, "OK", envelope(R"("INFO: restore completed")")});
    }
    // Sets what the next directory checks are answered with. With a gate the reply is held until
    // the test opens it; without one nothing holds it back.
    void dir_reply(std::string body, std::shared_ptr<test::ReplyGate> gate = {}) {
        test::FixtureReply reply{200, "OK", std::move(body)};
        reply.gate = std::move(gate);
        server.on_preset("dir-make-list", reply);
    }
    // A check ends in one of two ways: its request is cleared, or it stays with an error as the
    // mark on the row. Waiting for the first alone would never see a failed check finish.
    bool check_done() {
        return frames_until([&] { return !panel.dir_request || panel.dir_request->error; });
    }
};

// The short road: Apply sends the check, the reply is an empty directory, and the restore goes out
// without asking. The spaces and the newline around "total 0" are there to show that they don't
// make the directory count as filled.
TEST_F(RestoreRows, AnEmptyDirectoryStartsTheRestoreAtOnce) {
    dir_reply(envelope(R"(" total 0 \n")"));
    gui.frames(2, draw);
    press(id("###apply_dir"));
    ASSERT_TRUE(wait_for("dir-make-list", 1));
    EXPECT_EQ(bodies("dir-make-list")[0],
              R"({"name":"dir-make-list","params":{"dir_name":"/var/lib/kvb/15/restore"},"ticket":"T"})");
    ASSERT_TRUE(check_done());
    EXPECT_FALSE(panel.confirm_open);
    // Nothing is left to confirm, so no listing is kept.
    EXPECT_EQ(panel.dir_listing(), BackupPanel::DirListing{});
    // The restore takes the same slot as backups and validations, which is why the ordinary log
    // poll can show its output.
    ASSERT_TRUE(panel.log_request);
    EXPECT_EQ(panel.log_request->name, "backup-restore");
    ASSERT_TRUE(wait_for("backup-restore", 1));
    EXPECT_EQ(bodies("backup-restore")[0], restore_body(kSelected, kTarget, " "));
    // The tab's log poll shows the restore's output.
    ASSERT_TRUE(test::wait_for_reply(*panel.log_request));
    EXPECT_EQ(poll_backup_log(panel).state, agent::ViewReply::State::Decoded);
    EXPECT_EQ(panel.log_output(), "INFO: restore completed");

    // The same road with the box ticked; the last parameter alone changes, from " " to
    // "--target-lsn=latest".
    panel.to_latest = true;
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    ASSERT_TRUE(wait_for("backup-restore", 2));
    EXPECT_EQ(bodies("backup-restore")[1], restore_body(kSelected, kTarget, "--target-lsn=latest"));
}

// The target kind in the body is a fixed key chosen by target_type, not the caption the user sees,
// so a Russian row must still send "xid" or "lsn". The value goes out with its outer spaces, as
// typed.
TEST_F(RestoreRows, PointInTimeSendsThePlainTargetKindInEitherLanguage) {
    panel.restore_mode = Mode::PointInTime;
    panel.target_value = " 2026-12-15 03:30:00+00 ";
    struct Case {
        std::uint8_t type;
        std::string_view key;
        const info_rows::Language* lang;
    };
    const Case cases[] = {{0, "time", &info_rows::english()}, {1, "xid", &info_rows::russian()},
                          {2, "lsn", &info_rows::russian()},  {3, "name", &info_rows::english()}};
    for (const Case& c : cases) {
        lang = c.lang;
        panel.target_type = c.type;
        gui.frames(2, draw);  // the row drawn in that language
        // Snapshot and start are called directly, leaving out the directory check. Each start
        // takes the log slot from the one before, yet all four requests are expected at the
        // server.
        panel.restore_snapshot = take_restore_snapshot(panel);
        start_backup_restore(panel);
    }
    ASSERT_TRUE(wait_for("backup-restore-pitr", 4));
    std::vector<std::string> sent = bodies("backup-restore-pitr");
    std::sort(sent.begin(), sent.end());  // sent at once: arrival order is the network's
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(fmt::format(
            R"({{"name":"backup-restore-pitr","params":{{"backups_dir":"/backups","backup_id":"20261215T031228",)"
            R"("target_data_directory":"/var/lib/kvb/15/restore","target_type":"{}",)"
            R"("target_value":" 2026-12-15 03:30:00+00 "}},"ticket":"T"}})",
            c.key));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(panel.log_request->name, "backup-restore-pitr");

    // Cleared before both starts below. An empty ticket is left out of the body altogether, so a
    // body sent by the start without a snapshot would be counted together with the one that is
    // meant to go out.
    agent->ticket.clear();
    panel.restore_snapshot.reset();
    start_backup_restore(panel);  // nothing was checked: nothing to send
    EXPECT_EQ(panel.log_request->name, "backup-restore-pitr");
    panel.restore_snapshot = take_restore_snapshot(panel);
    start_backup_restore(panel);
    ASSERT_TRUE(wait_for("backup-restore-pitr", 5));
    std::size_t without_ticket = 0;
    for (const std::string& b : bodies("backup-restore-pitr")) without_ticket += b.find("\"ticket\"") == std::string::npos;
    EXPECT_EQ(without_ticket, 1u);
    // No selected backup means no snapshot, and by the check above no restore either.
    panel.selected_backup.reset();
    EXPECT_FALSE(take_restore_snapshot(panel));
}

// Decides when a restore may go ahead unasked. Whitespace at the ends is dropped, and the rest
// must be exactly "total 0": another case, a second space, "total 00" or further lines all ask
// first. So does an empty output, which says nothing about the directory.
TEST_F(RestoreRows, ListingsThatAreNotEmptyAskFirst) {
    struct Case {
        std::string_view output;
        bool empty;
    };
    for (const Case& c : {Case{"total 0", true}, Case{"\n\t total 0 \r\n", true}, Case{"Total 0", false},
                          Case{"total 0\n-rw------- 1 kvb kvb 3 Dec 15 PG_VERSION", false},
                          Case{"total 00", false}, Case{"", false}, Case{"total  0", false}})
        EXPECT_EQ(is_empty_listing(c.output), c.empty) << c.output;

    // Both go through the buttons as well. "Total 0" is the narrow case: it differs from an empty
    // directory's listing by one letter and must still stop at the confirmation.
    for (std::string_view listing : {std::string_view("Total 0"), kListing}) {
        dir_reply(envelope(string_json(listing)));
        press(id("###apply_dir"));
        ASSERT_TRUE(check_done());
        ASSERT_TRUE(panel.confirm_open) << listing;
        EXPECT_EQ(panel.dir_listing(), (BackupPanel::DirListing{Kind::Listing, std::string(listing)}));
        EXPECT_EQ(panel.dir_view.text(), listing) << "as received, untrimmed";
        EXPECT_EQ(bodies("backup-restore").size(), 0u);
        // Closed by hand before the next pass, because Apply is greyed while the confirmation is
        // open and the next check would never be sent.
        panel.confirm_open = false;
    }

    // Opened again without a new check; the listing and the snapshot of the last pass are still
    // there to be drawn.
    panel.confirm_open = true;
    const std::string shown = drawn_text();
    EXPECT_NE(shown.find("\xE2\x9A\xA0 This Directory isn't empty:\nSelected Backup 20261215T031228\n"
                         "Directory /var/lib/kvb/15/restore"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Execution will delete the contents of this directory! Are you sure to proceed?\n"
                         "[ Apply ] [ Cancel ]"),
              std::string::npos)
        << shown;

    // The rows above are greyed: Apply cannot check again meanwhile.
    press(id("###apply_dir"));
    // Two checks came from the loop above, so a count of 2 means that the greyed Apply sent none.
    EXPECT_EQ(bodies("dir-make-list").size(), 2u);
    press(id("###cancel_confirm"));
    EXPECT_FALSE(panel.confirm_open);
    EXPECT_EQ(panel.target_dir, kTarget) << "the form keeps its values";

    // Cancelling must not use up anything Apply needs: the same form goes through check,
    // confirmation and restore.
    press(id("###apply_dir"));  // tried again, confirmed this time
    ASSERT_TRUE(check_done());
    ASSERT_TRUE(panel.confirm_open);
    press(id("###apply_confirm"));
    EXPECT_FALSE(panel.confirm_open);
    ASSERT_TRUE(wait_for("backup-restore", 1));
    EXPECT_EQ(bodies("backup-restore")[0], restore_body(kSelected, kTarget, " "));

    panel.target_dir.clear();
    press(id("###apply_dir"));
    // Still the three checks from before: two in the loop and the confirmed one.
    EXPECT_EQ(bodies("dir-make-list").size(), 3u) << "no directory, no check";
}

// Failures part in two. A reply with a failing code or an undecodable body opens the error form,
// which has Ok but no way to go on. An HTTP error or a refused connection leaves a mark on the row
// and opens nothing. None of the four may start a restore.
TEST_F(RestoreRows, FailedChecksShowTheirErrorFormOrAKeptMark) {
    tree::testing::LogCapture log{"error"};
    dir_reply(R"({"result_code":1,"output":"mkdir: cannot create directory '/var/lib/kvb/15/restore': Permission denied"})");
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    const std::string failure = "1: mkdir: cannot create directory '/var/lib/kvb/15/restore': Permission denied";
    EXPECT_TRUE(panel.confirm_open);
    EXPECT_EQ(panel.dir_listing(), (BackupPanel::DirListing{Kind::Error, failure}));
    EXPECT_TRUE(agent->login_open);
    EXPECT_EQ(agent->ticket, "");
    EXPECT_EQ(panel.dir_request->error, failure) << "its mark stays until the next Apply";
    // The comparison runs from the first "Directory" to the end of the drawn text, so an Apply or
    // Cancel of the confirmation below the row would fail it.
    const std::string form = drawn_text();
    EXPECT_EQ(form.substr(form.find("Directory")), "Directory { /var/lib/kvb/15/restore } [ Apply ] \xEE\x80\x80\n[ Ok ]")
        << "the row with its kept mark, then the error's code view and Ok";
    press(id("###ok_dir"));
    EXPECT_FALSE(panel.confirm_open);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"velk::tree::instance::backup dir-make-list -> " + failure});

    // Not UTF-8: the error form, not an empty listing.
    log.clear();
    // The text before the bad byte reads like an empty directory. Were the byte dropped, the
    // restore would start unasked.
    dir_reply("{\"result_code\":0,\"output\":\"total 0\xff\"}");
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    EXPECT_EQ(panel.dir_listing(), (BackupPanel::DirListing{Kind::Error, "reply body is not valid UTF-8"}));
    panel.confirm_open = false;

    dir_reply("no handler", {});
    server.on_preset("dir-make-list", {404, "Not Found", "no handler", "text/plain"});
    log.clear();
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    EXPECT_FALSE(panel.confirm_open);
    EXPECT_EQ(panel.dir_request->error, "Not Found");
    // The failed request stays in its slot for these frames, and the log must still hold a single
    // line for it.
    gui.frames(3, draw);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"velk::tree::instance::backup dir-make-list -> get_backup_make_ls - 404"});

    // Has to live until the end of the test, since the agent's port now points at it. The wording
    // of the error belongs to the transport, so it is merely checked to be there.
    test::RefusingPort refusing;
    agent->port = refusing.port();
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    ASSERT_TRUE(panel.dir_request->error);
    EXPECT_FALSE(panel.dir_request->error->empty());
    gui.frames(3, draw);
    EXPECT_TRUE(panel.dir_request && panel.dir_request->error) << "kept: the err glyph every frame";
    EXPECT_FALSE(panel.confirm_open);
    // Covers the whole test: the failing code, the bad bytes, the 404 and the refused connection.
    EXPECT_EQ(bodies("backup-restore").size() + bodies("backup-restore-pitr").size(), 0u);
}

// Apply takes a snapshot of backup, directory and mode, and the restore is built from that, not
// from the form. Otherwise a directory that was never checked could be overwritten. The form is
// changed at both moments when this could happen: while the check is out and while the
// confirmation is open.
TEST_F(RestoreRows, TheRestoreSendsWhatApplyChecked) {
    // The check's reply is held: time enough to type and click elsewhere.
    const auto check = std::make_shared<test::ReplyGate>();
    dir_reply(envelope(R"("total 0")"), check);
    panel.target_dir = "/a";
    gui.frames(2, draw);
    press(id("###apply_dir"));
    ASSERT_TRUE(wait_for("dir-make-list", 1));
    // All three values that go into the body change, so a restore read from the form would differ
    // in every one of them. The frames after it let the panel draw and poll with the new values
    // while the reply is still held.
    panel.target_dir = "/b";
    panel.selected_backup = std::string(kOther);
    panel.to_latest = true;
    gui.frames(2, draw);
    ASSERT_TRUE(panel.dir_request) << "still out";
    check->open();
    ASSERT_TRUE(check_done());
    ASSERT_TRUE(wait_for("backup-restore", 1));
    // The backup selected at Apply, "/a", and the single space of the unticked box.
    EXPECT_EQ(bodies("backup-restore")[0], restore_body(kSelected, "/a", " "));

    // Likewise while the confirmation is open.
    dir_reply(envelope(string_json(kListing)));
    panel.target_dir = "/c";
    panel.to_latest = false;
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    ASSERT_TRUE(panel.confirm_open);
    // This time the mode changes too. The confirmation must name "/c" and the backup it was
    // checked for, and no point-in-time restore may go out.
    panel.target_dir = "/d";
    panel.selected_backup = std::string(kSelected);
    panel.restore_mode = Mode::PointInTime;
    const std::string shown = drawn_text();
    EXPECT_NE(shown.find("Selected Backup 20261215T120005\nDirectory /c"), std::string::npos) << shown;
    press(id("###apply_confirm"));
    ASSERT_TRUE(wait_for("backup-restore", 2));
    EXPECT_EQ(bodies("backup-restore")[1], restore_body(kOther, "/c", " "));
    EXPECT_EQ(bodies("backup-restore-pitr").size(), 0u);
}

// A second Apply replaces both the running check and its snapshot. The first directory has content
// and the second is empty, so the outcome shows which reply counted: a confirmation would mean the
// first, a restore of "/second" the second.
TEST_F(RestoreRows, ASecondApplyDropsTheCheckStillRunning) {
    server.set_handler([&](const test::RecordedRequest& r) -> std::optional<test::FixtureReply> {
        if (r.preset != "dir-make-list") return std::nullopt;
        // The directory in the body tells the checks apart, as arrival order might not. The first
        // waits 200 milliseconds, the second not at all, so the dropped reply comes last.
        const bool first = r.body.find("/first") != std::string::npos;
        // The first answers late with content; only the second may count.
        return test::FixtureReply{200, "OK", envelope(first ? string_json(kListing) : R"("total 0")"),
                                  "application/json", std::chrono::milliseconds(first ? 200 : 0)};
    });
    panel.target_dir = "/first";
    press(id("###apply_dir"));
    panel.target_dir = "/second";
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    ASSERT_TRUE(wait_for("backup-restore", 1));
    EXPECT_EQ(bodies("backup-restore")[0], restore_body(kSelected, "/second", " "));
    ASSERT_TRUE(wait_for("dir-make-list", 2));
    // Without this wait the check below would pass merely because the late listing hadn't come
    // yet.
    ASSERT_TRUE(test::wait_for_transfers_done()) << "the first check's late listing came and went";
    gui.frames(3, draw);
    EXPECT_FALSE(panel.confirm_open) << "the dropped check's listing is never shown";
}

// The clean-ups stay usable while the confirmation greys the restore rows, and sending one closes
// it. The second half checks the recovery row: the latest-change box belongs to the last-LSN mode,
// and point in time shows the kind of target instead.
TEST_F(RestoreRows, ASentRemovalClosesTheConfirmationAndModeRowsFollowTheMode) {
    panel.confirm_open = true;
    panel.set_dir_listing({Kind::Listing, std::string(kListing)});
    // Brings up the confirmation as a finished check would leave it, with no request sent.
    panel.restore_snapshot = take_restore_snapshot(panel);
    gui.frames(2, draw);
    press(id("###remove_wal"));
    press(test::GuiHarness::id_in(popup_name("remove_wal_popup"), {"###do_remove_wal"}));
    EXPECT_FALSE(panel.confirm_open);
    const std::string last_lsn = drawn_text();
    EXPECT_NE(last_lsn.find("Recovery\n{ Last LSN } [ ] to Latest Change\nDirectory"), std::string::npos) << last_lsn;
    panel.restore_mode = Mode::PointInTime;
    // Index 2 is the LSN kind, whose caption is the same in Russian.
    panel.target_type = 2;
    lang = &info_rows::russian();
    const std::string pitr = drawn_text();
    EXPECT_EQ(pitr.find("to Latest"), std::string::npos) << pitr;
    EXPECT_NE(pitr.find("{ LSN }"), std::string::npos) << pitr;
    // Waited for last, so that the removal is known to have really gone out and not just to have
    // closed the form.
    ASSERT_TRUE(wait_for("backup-remove-wal", 1));
}

// Keeps the demo replies in step with the code that reads them. The directory check goes through
// the button and must reach the confirmation; the others are decoded straight from their files.
TEST_F(RestoreRows, DemoRepliesTakeTheRoadsTheyAreFor) {
    server.load_fixture_dir(std::string(VELK_FIXTURE_DIR) + "/demo");
    press(id("###apply_dir"));
    ASSERT_TRUE(check_done());
    ASSERT_TRUE(panel.confirm_open) << "the demo directory is not empty, so the confirmation shows";
    EXPECT_TRUE(panel.dir_listing().text.starts_with("total 48\n"));
    for (const char* preset : {"backup-validate", "backup-remove", "backup-remove-hold", "backup-remove-wal",
                               "backup-restore", "backup-restore-pitr"}) {
        // Decoded to a plain string, as the log view needs it; a file with a failing code or an
        // output of another type would yield no value here.
        auto output = agent::decode_body_as<std::string>(nullptr, agent::OnCode::OutputOnly,
                                                         test::read_fixture(fmt::format("demo/{}.json", preset)),
                                                         agent::output_as_string);
        ASSERT_TRUE(output) << preset;
        EXPECT_TRUE(output->starts_with("INFO: ")) << preset;
    }
}

}  // namespace
}  // namespace velk::tree::instance::backup

namespace velk::tree::instance::backup {
namespace {

// The recovery choices hold their longest caption whole in either language:
// the Russian "Последний LSN" used to end in "LSI" under its face. A face
// that cut it would show the whole caption on hover.
TEST(RestoreChoices, ComboFacesHoldTheirCaptionsWhole) {
    test::GuiHarness gui{{900, 550}};
    for (const info_rows::Language* lang : {&info_rows::english(), &info_rows::russian()}) {
        // The mode decides what the row draws, so both are gone through in both languages, each
        // with a new panel.
        for (const Mode mode : {Mode::LastLsn, Mode::PointInTime}) {
            SCOPED_TRACE(std::string(lang->code) + (mode == Mode::LastLsn ? " last lsn" : " pitr"));
            BackupPanel panel;
            panel.restore_mode = mode;
            const auto draw = [&] {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({900, 200});
                ImGui::Begin("restore", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
                // Drawn alone at the top of its window, which puts the row at the window's
                // starting cursor position.
                pitr_form(panel, *lang);
                ImGui::End();
            };
            gui.frames(2, draw);
            const ImGuiWindow* window = test::GuiHarness::window("restore");
            // The pointer sweeps the row: over neither face does a tooltip
            // offer the whole caption.
            const float y = window->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f;
            // Steps of 8 pixels are far narrower than a combo face, so the sweep can't jump over
            // one within its range.
            for (float x = window->DC.CursorStartPos.x; x < 600.0f; x += 8.0f) {
                gui.move_mouse({x, y});
                // The second frame lets the hover of the new position take effect before the
                // tooltip is looked for.
                gui.frames(2, draw);
                const ImGuiWindow* tip = test::GuiHarness::window("##Tooltip_00");
                // ImGui keeps a tooltip's window after its first use, so its existence alone
                // proves nothing; Active tells whether it was drawn in this frame.
                ASSERT_FALSE(tip != nullptr && tip->Active) << "a face cuts its caption at x " << x;
            }
        }
    }
}

}  // namespace
}  // namespace velk::tree::instance::backup
