// The maintenance row: the clean-up removals with their shared dry-run
// switch, the days field's range, validation into the shared log slot, and
// the removal of the selected backup with its reply.
#include "tree/instance/backup/maintenance.h"
#include "tree/instance/backup/operations.h"
#include "tree/instance/backup/requests.h"

#include "agent/decode.h"
#include "backup_fixture.h"
#include "support/reply_wait.h"

#include <algorithm>

namespace velk::tree::instance::backup {
namespace {

using testing::BackupSection;
using testing::kSelected;
using testing::kOther;
using tree::testing::answered;
using tree::testing::envelope;
using tree::testing::http_reply;
using State = agent::ViewReply::State;

// Bodies are compared as whole strings, so key order and spacing count. hold_days travels as a
// bare number, while the switch travels as text: "--dry-run" when ticked and an empty string when
// not, with the key present in both cases.
constexpr std::string_view kHoldBody =
    R"({"name":"backup-remove-hold","params":{"backups_dir":"/backups","hold_days":30,"dry_run":"--dry-run"},"ticket":"T"})";
constexpr std::string_view kWalBody =
    R"({"name":"backup-remove-wal","params":{"backups_dir":"/backups","dry_run":""},"ticket":"T"})";

// Turns popup positions into mouse points, so that a test can click with the pointer where
// pressing by id would skip hovering and popup closing. The points are worked out from the popup's
// layout and the current style; a change to that layout has to be followed here.
struct MaintenanceRow : BackupSection {
    // The checkbox and the button of an open clean-up popup, from its
    // window's position: label, empty line, check box, button.
    ImVec2 in_popup(std::string_view popup_key, int row) {
        // A popup whose window isn't found gives the point {0, 0}, not a crash; the checks after
        // the click then have to catch it.
        ImGuiWindow* popup = test::GuiHarness::window(popup_name(popup_key));
        if (!popup) return {};
        const ImGuiStyle& s = ImGui::GetStyle();
        const float line = ImGui::GetTextLineHeight() + s.ItemSpacing.y;
        const float frame = ImGui::GetFrameHeight();
        // Two text lines stand for the label and the empty line, then come full frame rows, and
        // half a frame more reaches the middle of the wanted one. Row 0 is thus the check box, at
        // padding + 2 * line + frame / 2 below the popup's top, and row 1 the button one frame and
        // one spacing lower.
        const float y = popup->Pos.y + s.WindowPadding.y + 2 * line + row * (frame + s.ItemSpacing.y) + frame / 2;
        return {popup->Pos.x + s.WindowPadding.x + frame / 2, y};
    }
    // The popup sits right under its button: a point on the button.
    ImVec2 button_of(std::string_view popup_key) {
        ImGuiWindow* popup = test::GuiHarness::window(popup_name(popup_key));
        if (!popup) return {};
        // Half a frame above the popup's top edge is the middle of the button's height, and 6
        // pixels in from the left stays on its face. This holds as long as the popup opens
        // directly under the button with their left edges aligned.
        return {popup->Pos.x + 6, popup->Pos.y - ImGui::GetFrameHeight() / 2};
    }
    // Types into the days field as a user would. ImGui picks the activation request up at the
    // start of the next frame, so frames must run before the text is sent, and PreferInput opens
    // the field for typing. Enter commits the value, which is when the stored number can be read.
    void type_days(std::string_view typed) {
        GImGui->NavNextActivateId = id("##hold_days");
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        gui.frames(2, draw);
        gui.type(typed, draw);
        gui.key(ImGuiKey_Enter, draw);
    }
};

// Follows one dry_run flag through both popups: it starts ticked, goes out with the old-backups
// removal, is unticked in the WAL popup, and must then be unticked for the other popup as well.
// The order matters, since the second body is expected with the switch off.
TEST_F(MaintenanceRow, CleanUpPopupsShareTheDryRunSwitch) {
    gui.frames(2, draw);
    EXPECT_EQ(panel.hold_days, 30u);
    EXPECT_TRUE(panel.dry_run);

    press(id("###remove_old"));
    ASSERT_TRUE(popup_open("remove_old_popup"));
    // Set by hand, since no restore was checked here; it gives the sent removal something to
    // close.
    panel.confirm_open = true;
    press(popup_item("remove_old_popup", "###do_remove_old"));
    // The request travels on its own time, so the bodies are read after the server has seen it.
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_EQ(bodies("backup-remove-hold"), std::vector<std::string>{std::string(kHoldBody)});
    EXPECT_EQ(panel.remove_request->name, "backup-remove-hold");
    EXPECT_FALSE(panel.confirm_open) << "a sent removal closes the restore confirmation";
    gui.frames(2, draw);
    EXPECT_FALSE(popup_open("remove_old_popup")) << "its Remove closes it";

    press(id("###remove_wal"));
    ASSERT_TRUE(popup_open("remove_wal_popup"));
    // Clicked by position and not by id, because the question is whether a real click inside the
    // popup leaves it open. The hover check comes first: if the computed point missed the box, the
    // test fails there and not on a misleading later line.
    const ImVec2 box = in_popup("remove_wal_popup", 0);
    gui.move_mouse(box);
    gui.frame(draw);
    EXPECT_EQ(GImGui->HoveredId, popup_item("remove_wal_popup", "###dry_run")) << "the check box is where we click";
    gui.click(box, draw);
    gui.frames(2, draw);
    EXPECT_FALSE(panel.dry_run);
    EXPECT_TRUE(popup_open("remove_wal_popup")) << "a click on its check box leaves it open";

    // Taken while the popup is open, as the point derives from its window, and used again for the
    // click that reopens it.
    const ImVec2 button = button_of("remove_wal_popup");
    gui.click(button, draw);
    gui.frames(2, draw);
    EXPECT_FALSE(popup_open("remove_wal_popup")) << "a second click on its button closes it";
    gui.click(button, draw);
    gui.frames(2, draw);
    ASSERT_TRUE(popup_open("remove_wal_popup")) << "and a third opens it again";

    // The old-backups popup shows the same, now unticked, switch.
    press(id("###remove_old"));
    ASSERT_TRUE(popup_open("remove_old_popup"));
    EXPECT_FALSE(popup_open("remove_wal_popup"));
    EXPECT_FALSE(panel.dry_run);
    // Opened once more from its own button, so the removal is confirmed after the switch has been
    // seen from both popups. The unticked flag gives "dry_run":"" in the body.
    press(id("###remove_wal"));
    press(popup_item("remove_wal_popup", "###do_remove_wal"));
    ASSERT_TRUE(server.wait_for_requests(2));
    EXPECT_EQ(bodies("backup-remove-wal"), std::vector<std::string>{std::string(kWalBody)});
    EXPECT_EQ(panel.hold_days, 30u) << "confirming resets nothing";
}

// Covers both ends of the range. -5 becomes 0, and 4294967296, one past the largest 32-bit value,
// becomes 4294967295. The twenty nines don't even fit a signed 64-bit number, whose limit is
// 9223372036854775807, and must still end at the maximum instead of wrapping.
TEST_F(MaintenanceRow, DaysFieldClampsTypedNumbersToTheU32Range) {
    gui.frames(2, draw);
    struct Case {
        std::string_view typed;
        std::uint32_t stored;
    };
    for (const Case& c : {Case{"-5", 0}, Case{"4294967296", 4294967295u}, Case{"120", 120},
                          Case{"99999999999999999999", 4294967295u}, Case{"4294967295", 4294967295u}}) {
        // The cases share one field, so its value moves 0, maximum, 120, maximum: the 120 in
        // between shows that a clamped field takes ordinary numbers again.
        type_days(c.typed);
        EXPECT_EQ(panel.hold_days, c.stored) << c.typed;
    }
    // The same rule without the widget: -1 gives 0, and 2 to the power 40, which is 1099511627776,
    // gives 4294967295. A plain cast to 32 bits would turn the latter into 0.
    EXPECT_EQ(clamp_hold_days(-1), 0u);
    EXPECT_EQ(clamp_hold_days(std::int64_t{1} << 40), 4294967295u);
}

// Validation and removal act on the selected backup, so without one their buttons must be missing
// while both clean-ups remain. A finished removal reply is put in beforehand to show that drawing
// this shorter row doesn't take it: the request stays and the log view stays empty.
TEST_F(MaintenanceRow, WithoutSelectionOnlyTheCleanUpsShow) {
    panel.selected_backup.reset();
    panel.remove_request = answered("backup-remove", http_reply(200, envelope(R"("removed")")));
    gui.frames(2, draw);
    const std::string text = drawn_text();
    // The table above it draws too; the maintenance row comes last. Its
    // groups each end a line of ImGui's text log, though drawn on one.
    std::string row = text.substr(text.rfind("Remove Backups"));
    std::replace(row.begin(), row.end(), '\n', ' ');
    EXPECT_EQ(row, "Remove Backups older than { 30 } days [ Remove ] | [ Remove Outdated WAL ]");
    EXPECT_TRUE(panel.remove_request) << "a finished removal waits for a row with a selection";
    EXPECT_EQ(panel.log_output(), "");

    // With no backups at all the message stands alone, and the maintenance row goes with the
    // table.
    panel.backups.clear();
    EXPECT_EQ(drawn_text(), "List is empty");
}

// The log view has one request slot, shared by backups and validations. A running full backup is
// put there first, and pressing Validate must replace it, so that the late reply of the backup
// can't end up in the log view.
TEST_F(MaintenanceRow, ValidateTakesTheSharedLogSlot) {
    server.on_preset("backup-validate",
                     {200, "OK", envelope(R"("INFO: backup 20261215T031228 is valid\nINFO: validation completed")")});
    auto running = tree::testing::waiting("backup-full");
    panel.log_request = std::move(running.request);
    gui.frames(2, draw);
    press(id("###validate"));
    ASSERT_TRUE(server.wait_for_requests(1));
    EXPECT_EQ(bodies("backup-validate"),
              std::vector<std::string>{
                  R"({"name":"backup-validate","params":{"backups_dir":"/backups","backup_id":"20261215T031228"},"ticket":"T"})"});
    ASSERT_TRUE(panel.log_request);
    EXPECT_EQ(panel.log_request->name, "backup-validate") << "the running backup's reply is no longer shown";
    // Answered after being replaced and before the poll: if the old request were still read, "full
    // backup done" would appear in the output checked below.
    running.sender.send(http_reply(200, envelope(R"("full backup done")")));
    // The tab's log poll takes it from here; its output is the validation's.
    ASSERT_TRUE(test::wait_for_reply(*panel.log_request));
    EXPECT_EQ(poll_backup_log(panel).state, State::Decoded);
    EXPECT_EQ(panel.log_output(), "INFO: backup 20261215T031228 is valid\nINFO: validation completed");
}

// The popup keeps the id it was opened for, so a selection changed meanwhile can't redirect the
// removal. The test then follows the confirmed removal: request and list read in one frame, the
// reply in the log view, and one more list read after it.
TEST_F(MaintenanceRow, RemovePopupNamesTheBackupSelectedWhenItOpened) {
    // Both replies are held, so the confirming frame's requests are still out
    // when the test looks at them, however slow the frames run.
    const auto held = std::make_shared<test::ReplyGate>();
    test::FixtureReply removed{200, "OK", envelope(R"("INFO: backup 20261215T031228 removed")")};
    removed.gate = held;
    test::FixtureReply listed{404, "Not Found", "", "text/plain"};
    listed.gate = held;
    server.on_preset("backup-remove", removed);
    server.on_preset("backup-list", listed);
    gui.frames(2, draw);
    press(id("###remove_one"));
    ASSERT_TRUE(popup_open("remove_one_popup"));
    panel.selected_backup = std::string(kOther);  // a row clicked while the popup is open
    // The popup's own text, captured inside it (a window opening inside a
    // capture ends ImGui's log).
    std::string shown;
    // Draws the popup by itself in a window of the same name, with the same button and popup
    // names, because ImGui derives a popup's id from the window it belongs to. kOther is passed as
    // the current selection, yet the text must show the id kept at opening.
    gui.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1400, 800});
        ui::Window w(testing::kWindow.data(), nullptr, ImGuiWindowFlags_NoSavedSettings);
        ui::PopupButton button{"Remove###remove_one", "remove_one_popup"};
        shown = test::capture_text([&] { show_backup_remove_confirm(button, *lang, panel, kOther); });
    });
    EXPECT_NE(shown.find("Are you sure to remove selected file?\n20261215T031228"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(kOther), std::string::npos) << shown;

    panel.confirm_open = true;
    press(popup_item("remove_one_popup", "###do_remove_one"));
    ASSERT_TRUE(panel.remove_request && panel.list_request) << "both sent in the confirming frame";
    EXPECT_FALSE(panel.confirm_open);
    // Both must have arrived before their bodies are read; indexing the first list body would
    // otherwise reach into an empty vector.
    ASSERT_TRUE(wait_for("backup-remove", 1) && wait_for("backup-list", 1));
    EXPECT_EQ(bodies("backup-remove"),
              std::vector<std::string>{
                  R"({"name":"backup-remove","params":{"backups_dir":"/backups","backup_id":"20261215T031228"},"ticket":"T"})"});
    EXPECT_EQ(bodies("backup-list")[0], R"({"name":"backup-list","params":{"backups_dir":"/backups"},"ticket":"T"})");
    EXPECT_FALSE(popup_open("remove_one_popup"));

    // Opens the gate for both replies. The request is cleared once its reply has been taken, which
    // is what the frames wait for.
    held->open();
    ASSERT_TRUE(frames_until([&] { return !panel.remove_request; }));
    EXPECT_EQ(panel.log_output(), "INFO: backup 20261215T031228 removed");
    ASSERT_TRUE(wait_for("backup-list", 2)) << "read again after the removal";
    // A few more frames prove that the second read is the last: a read sent per frame would raise
    // the count above 2.
    gui.frames(3, draw);
    EXPECT_EQ(bodies("backup-list").size(), 2u);
}

// A click that isn't on the button closes the popup without sending anything, and the next opening
// takes the selection of that moment. The request count of 0 covers both openings.
TEST_F(MaintenanceRow, AnyClickClosesTheRemovePopupAndItNamesTheNewSelectionNextTime) {
    gui.frames(2, draw);
    press(id("###remove_one"));
    ASSERT_TRUE(popup_open("remove_one_popup"));
    ImGuiWindow* popup = test::GuiHarness::window(popup_name("remove_one_popup"));
    gui.click({popup->Pos.x + 8, popup->Pos.y + 8}, draw);  // on its label
    gui.frames(2, draw);
    EXPECT_FALSE(popup_open("remove_one_popup"));
    panel.selected_backup = std::string(kOther);
    press(id("###remove_one"));
    EXPECT_EQ(panel.remove_confirm_id, std::string(kOther));
    EXPECT_EQ(server.request_count(), 0u);
}

// Removal replies put into the request by hand.
struct RemovalReply : MaintenanceRow {
    tree::testing::LogCapture log{"error"};
    // Puts a finished reply into the slot and polls once, with no server or frames involved, so
    // the returned state is that of the first look at the reply.
    agent::ViewReply take(net::Reply reply) {
        panel.remove_request = answered("backup-remove", std::move(reply));
        return poll_remove_request(panel);
    }
};

// A reply that arrived but reports a failure, or can't be decoded, replaces the log view's text. A
// nonzero result code also ends the session: the ticket is cleared, the login opens and a message
// with the code is kept.
TEST_F(RemovalReply, FailuresReachTheLogViewAndEndTheSessionOnACode) {
    panel.set_log_output("before");
    const agent::ViewReply r =
        take(http_reply(200, R"({"result_code":2,"output":"ERROR: backup \"20261215T031228\" is locked"})"));
    EXPECT_EQ(r.state, State::DecodeFailed);
    // The code, a colon and the output with its JSON escapes undone: result_code 2 and the escaped
    // quotes become this text, which the log view, the request's error and the log line all share.
    const std::string failure = "2: ERROR: backup \"20261215T031228\" is locked";
    EXPECT_EQ(panel.log_output(), failure);
    EXPECT_TRUE(agent->login_open);
    EXPECT_EQ(agent->ticket, "");
    ASSERT_EQ(agent->messages.size(), 1u);
    EXPECT_EQ(agent->messages[0].code, 2);
    EXPECT_FALSE(panel.list_request) << "no list read after a failure";
    ASSERT_TRUE(panel.remove_request);
    EXPECT_EQ(panel.remove_request->error, failure);
    // The second poll comes before the log is checked, so a failure logged again on each poll
    // would show as two lines.
    EXPECT_EQ(poll_remove_request(panel).state, State::Failed) << "the mark stays until the next removal";
    EXPECT_EQ(log.lines(), std::vector<std::string>{"velk::tree::instance::backup backup-remove -> " + failure});

    log.clear();
    struct Case {
        std::string body;
        std::string log_text;
    };
    // An empty log_text means the wording isn't pinned, as for text that isn't JSON or an output
    // that is no string. For those it's enough that "before" was replaced and that the view equals
    // the request's error.
    for (const Case& c : {Case{"{\"result_code\":0,\"output\":\"\xff\"}", "reply body is not valid UTF-8"},
                          Case{"not json", ""}, Case{R"({"result_code":0,"output":[1]})", ""},
                          Case{R"({"output":"x"})", "No result code"}}) {
        // Reset for each case, or the text left by the previous one would pass as a change.
        panel.set_log_output("before");
        EXPECT_EQ(take(http_reply(200, c.body)).state, State::DecodeFailed) << c.body;
        EXPECT_NE(panel.log_output(), "before") << c.body;
        if (!c.log_text.empty()) {
            EXPECT_EQ(panel.log_output(), c.log_text) << c.body;
        }
        EXPECT_EQ(panel.log_output(), panel.remove_request->error) << c.body;
        EXPECT_FALSE(panel.list_request) << c.body;
    }
}

// Without a usable reply there is nothing for the log view, so its text must survive. The error is
// kept on the request instead: the reason phrase for an HTTP status, the transport's own text when
// no response came.
TEST_F(RemovalReply, TransportAndHttpFailuresStayOnTheRowOnly) {
    panel.set_log_output("kept");
    agent::ViewReply r = take(http_reply(500, "disk \\\"full\\\" now", "Internal Server Error"));
    EXPECT_EQ(r.state, State::HttpFailed);
    // The body arrives with backslashes before its quotes and is handed back without them.
    EXPECT_EQ(r.body, "disk \"full\" now");
    EXPECT_EQ(panel.remove_request->error, "Internal Server Error");
    r = take(net::Reply(std::unexpected(std::string("Couldn't connect to server"))));
    EXPECT_EQ(r.state, State::Failed);
    // Polled again on purpose: the stored error comes back as the detail, and the log below still
    // has one line for this failure.
    EXPECT_EQ(poll_remove_request(panel).detail, "Couldn't connect to server");
    EXPECT_EQ(panel.log_output(), "kept");
    EXPECT_FALSE(panel.list_request);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "velk::tree::instance::backup backup-remove -> get_remove - 500",
                               "velk::tree::instance::backup backup-remove -> Couldn't connect to server"}));

    // Hostile texts draw as they are.
    panel.remove_request = agent::PendingRequest{"backup-remove", "%s%n ## ###x {}", {}, 1};
    // Passed as a format, "%s%n" would read and write through missing arguments; passed as a
    // label, the text from "##" on would be hidden. The frames just have to run through.
    gui.frames(3, draw);
}

}  // namespace
}  // namespace velk::tree::instance::backup
