// The replies of the backup tab's removals and of its restore directory
// check, on arbitrary bodies: the reader gives an empty directory, a
// listing or an error with words; taken through the panel, a removal either
// leaves its output in the log text and reads the list again or keeps its
// failure, and a check either restores, confirms a listing or confirms an
// error, never two of them.
#include "fuzz_support.h"
#include "net/oneshot.h"
#include "text/utf8.h"
#include "tree/instance/backup/operations.h"

#include <cstdint>
#include <memory>
#include <string>

using namespace velk::tree::instance::backup;

namespace {

using velk::fuzz::answered;

BackupPanel fresh_panel() {
    BackupPanel panel;
    panel.agent = std::make_shared<velk::agent::Agent>();
    panel.agent->ticket = "T";
    panel.addr = velk::net::make_address("h", 5432);
    panel.backups_dir = "/backups";
    panel.selected_backup = "20261215T031228";
    panel.target_dir = "/restore";
    return panel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (velk::fuzz::quiet_log(), velk::fuzz::offline(), true);
    (void)ready;
    const std::string_view body = velk::fuzz::as_text(data, size);
    using Kind = DirCheck::Kind;

    if (velk::text::is_valid_utf8(body)) {
        velk::agent::Agent agent;
        const DirCheck check = decode_dir_listing(agent, body);
        if (check.kind == Kind::Error) VELK_FUZZ_CHECK(!check.text.empty());
        VELK_FUZZ_CHECK((check.kind == Kind::Empty) == (check.kind != Kind::Error && is_empty_listing(check.text)));
    }

    {
        BackupPanel panel = fresh_panel();
        panel.remove_request = answered("backup-remove", body);
        const velk::agent::ViewReply reply = poll_remove_request(panel);
        using State = velk::agent::ViewReply::State;
        VELK_FUZZ_CHECK(reply.state == State::Decoded || reply.state == State::DecodeFailed);
        VELK_FUZZ_CHECK(panel.log_output_generation() == 1);
        if (reply.state == State::Decoded) {
            VELK_FUZZ_CHECK(!panel.remove_request && panel.list_request);
        } else {
            VELK_FUZZ_CHECK(panel.remove_request && panel.remove_request->error && !panel.list_request);
            VELK_FUZZ_CHECK(!panel.log_output().empty());
        }
    }

    {
        BackupPanel panel = fresh_panel();
        panel.restore_snapshot = take_restore_snapshot(panel);
        panel.dir_request = answered("dir-make-list", body);
        poll_dir_request(panel);
        const bool restored = panel.log_request.has_value();
        VELK_FUZZ_CHECK(restored != panel.confirm_open);
        if (restored) {
            VELK_FUZZ_CHECK(!panel.dir_request && panel.dir_listing().text.empty());
            VELK_FUZZ_CHECK(panel.log_request->name == "backup-restore");
        } else if (panel.dir_listing().kind == BackupPanel::DirListing::Kind::Error) {
            VELK_FUZZ_CHECK(panel.dir_request && panel.dir_request->error && !panel.dir_listing().text.empty());
        } else {
            VELK_FUZZ_CHECK(!panel.dir_request && !is_empty_listing(panel.dir_listing().text));
            VELK_FUZZ_CHECK(panel.dir_view.text() == panel.dir_listing().text);
        }
    }
    return 0;
}
