// The log tab's readers on arbitrary reply bodies, then the same body taken
// by the tab through each of its three requests: every reply gives a value
// or an error with words, a named path yields a file name without "/", and
// the tab's state stays whole (a taken request is gone or keeps its error).
#include "fuzz_support.h"
#include "net/oneshot.h"
#include "text/utf8.h"
#include "tree/instance/log/log_tab.h"

#include <cstdint>
#include <memory>
#include <string>

using namespace velk::tree::instance;

namespace {

using velk::fuzz::answered;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (velk::fuzz::quiet_log(), velk::fuzz::offline(), true);
    (void)ready;
    const std::string_view body = velk::fuzz::as_text(data, size);

    const auto path = decode_log_path(body);
    velk::fuzz::check_outcome(path);
    if (path && *path) {
        const std::string& p = **path;
        if (const auto name = plain_file_name(p)) {
            VELK_FUZZ_CHECK(!name->empty() && name->find('/') == std::string_view::npos);
            VELK_FUZZ_CHECK(with_file_name(p, "a.log").ends_with("a.log"));
        }
    }
    const auto files = decode_log_list(body);
    velk::fuzz::check_outcome(files);
    if (files)
        for (const LogName& f : *files) {
            VELK_FUZZ_CHECK(!f.size_text.empty());
            velk::ui::TimePicker from, to;
            if (read_modification(f.modification, from, to)) VELK_FUZZ_CHECK(from.date.ok() && to.hour < 24);
        }
    velk::fuzz::check_outcome(decode_log_rows(body));

    LogTab tab;
    tab.agent = std::make_shared<velk::agent::Agent>();
    tab.addr = velk::net::make_address("h", 5432);
    tab.path_request = answered("log-path", body);
    tab.files_request = answered("log-list", body);
    poll_log_requests(tab);
    VELK_FUZZ_CHECK(!tab.path_request || tab.path_request->error || tab.path_request->name == "log-path");
    VELK_FUZZ_CHECK(!tab.files_request || tab.files_request->error);
    VELK_FUZZ_CHECK(tab.log_path.has_value() == static_cast<bool>(tab.rows_request));
    tab.log_path = "/d/x.log";
    tab.rows_request = answered("log-from-file", body);
    poll_log_request(tab, LogRequest::Rows);
    VELK_FUZZ_CHECK(!tab.rows_request);
    VELK_FUZZ_CHECK(tab.rows_error.has_value() != static_cast<bool>(decode_log_rows(body)));
    return 0;
}
