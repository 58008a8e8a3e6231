// The backup tab's readers on arbitrary bytes, as a reply body and as the
// list's inner "output" text, then the same body taken by the tab through
// its list, settings and log requests: every reply gives a value or an
// error with words, each listed backup has its row texts, the choice names
// a listed backup, and a taken request is gone or keeps its error.
#include "fuzz_support.h"
#include "net/oneshot.h"
#include "text/utf8.h"
#include "tree/instance/backup/decode.h"
#include "tree/instance/backup/requests.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

using namespace velk::tree::instance::backup;

namespace {

using velk::fuzz::answered;

void check_list(const std::vector<BackupFile>& list) {
    const std::vector<BackupRowTexts> texts = backup_row_texts(list);
    VELK_FUZZ_CHECK(texts.size() == list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& kind = texts[i].kind;
        VELK_FUZZ_CHECK(kind.starts_with(list[i].kind.type == BackupKind::Type::Full ? "Full(\"" : "Incremental(\""));
        VELK_FUZZ_CHECK(kind.ends_with("\")"));
        VELK_FUZZ_CHECK(velk::text::is_valid_utf8(kind));
        VELK_FUZZ_CHECK(!texts[i].size.empty());
        VELK_FUZZ_CHECK(texts[i].compressed_size.empty() != list[i].compressed_size.has_value());
        VELK_FUZZ_CHECK(list[i].status.type == BackupStatus::Type::Error || list[i].status.error.empty());
        VELK_FUZZ_CHECK(!backup_status_key(list[i].status).empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (velk::fuzz::quiet_log(), velk::fuzz::offline(), true);
    (void)ready;
    const std::string_view body = velk::fuzz::as_text(data, size);

    const auto list = decode_backup_list(body);
    velk::fuzz::check_outcome(list);
    if (list) check_list(*list);
    const auto inner = read_backup_list_output(body);
    velk::fuzz::check_outcome(inner);
    if (inner) check_list(*inner);

    auto agent = std::make_shared<velk::agent::Agent>();
    agent->ticket = "T";
    const auto settings = decode_backup_settings(*agent, body);
    velk::fuzz::check_outcome(settings);

    BackupPanel panel;
    panel.agent = std::make_shared<velk::agent::Agent>();
    panel.addr = velk::net::make_address("h", 5432);
    panel.selected_backup = "b";
    panel.list_request = answered("backup-list", body);
    poll_backup_list(panel);
    VELK_FUZZ_CHECK(!panel.list_request || panel.list_request->error);
    VELK_FUZZ_CHECK(panel.backups.size() == panel.backup_texts.size());
    VELK_FUZZ_CHECK(static_cast<bool>(panel.list_request) == !list);
    if (!panel.backups.empty())
        VELK_FUZZ_CHECK(std::any_of(panel.backups.begin(), panel.backups.end(),
                                    [&](const BackupFile& b) { return b.identifier == panel.selected_backup; }));
    VELK_FUZZ_CHECK(panel.agent->messages.empty());

    panel.settings_request = answered("backup-settings", body);
    poll_backup_settings(panel);
    VELK_FUZZ_CHECK(!panel.settings_request || panel.settings_request->error);
    VELK_FUZZ_CHECK(static_cast<bool>(panel.settings_request) == !settings);

    const std::uint64_t generation = panel.log_output_generation();
    panel.log_request = answered("backup-log", body);
    poll_backup_log(panel);
    VELK_FUZZ_CHECK(!panel.log_request || panel.log_request->error);
    VELK_FUZZ_CHECK((panel.log_output_generation() != generation) != static_cast<bool>(panel.log_request));
    return 0;
}
