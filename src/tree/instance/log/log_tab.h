#pragma once
// The log tab of an instance: which server log file is chosen, the time
// range and row count asked for, the rows shown, and the tab's three
// requests ("log-path", "log-list", "log-from-file") with the taking of
// their replies. The instance node owns one; GUI thread only. Nothing here
// draws (panel.h does), so the whole road runs without a window.
//
// The replies are decoded here and not by the agent's session rule: a
// refusal of a log request is only this tab's error, it never ends the
// session.
#include "agent/agent.h"
#include "agent/pending_request.h"
#include "agent/view_reply.h"
#include "json/value.h"
#include "net/socket_address.h"
#include "ui/code_view.h"
#include "ui/time_picker.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance {

inline constexpr std::string_view kLogTarget = "velk::tree::instance::log";
inline constexpr std::uint16_t kMinLogRows = 10;
inline constexpr std::uint16_t kMaxLogRows = 10000;

// One server log file as "log-list" names it.
struct LogName {
    std::string name;
    std::uint64_t size = 0;
    std::string modification;  // "%Y-%m-%dT%H:%M:%S", anything after it ignored
    std::string size_text;     // made once when the list is taken

    bool operator==(const LogName& o) const {
        return name == o.name && size == o.size && modification == o.modification;
    }
};

struct LogTab {
    // Both ends of the range from one reading of the clock: `now` is the
    // end, midnight of its day the start.
    explicit LogTab(const ui::TimePicker& now = ui::TimePicker::now());

    agent::AgentHandle agent;
    net::AddressCell addr;
    std::vector<LogName> files;  // of the last "log-list" taken, in reply order
    std::string selected_file;
    ui::TimePicker date_from;
    ui::TimePicker date_to;
    std::optional<std::string> log_path;  // names the last file asked for
    std::uint16_t show_log_rows = 1000;
    std::optional<agent::PendingRequest> path_request;
    std::optional<agent::PendingRequest> files_request;
    std::optional<agent::PendingRequest> rows_request;
    // Why the last "log-from-file" reply did not read; its mark stays until
    // the next rows request (the text itself stands in `log_text`).
    std::optional<std::string> rows_error;

    // The text of the view; set through `set_log_text` so the view copies
    // it only when it changed.
    const std::string& log_text() const { return log_text_; }
    void set_log_text(std::string text);
    std::uint64_t log_text_generation() const { return log_text_generation_; }

    // The read-only view over `log_text`, with what it last took.
    ui::CodeView view{text::CodeLanguage::Log};
    std::uint64_t view_generation = 0;

private:
    std::string log_text_;
    std::uint64_t log_text_generation_ = 0;
};

// Forgets the log path and the file list and asks again for both.
void request_log_list(LogTab& tab);
// "log-from-file" for `selected_file` in the directory of `log_path`, over
// the range and row count; nothing while no log path is known.
void request_log_rows(LogTab& tab);
// The file's entry was clicked: it is selected, and when its modification
// reads, the range becomes its last-change day up to its last-change time
// and its rows are asked for.
void pick_log_file(LogTab& tab, const LogName& file);

// The three requests in the order the panel marks them.
enum class LogRequest : std::uint8_t { Path, Files, Rows };
std::string_view log_request_op(LogRequest which);

// Polls one request and takes its reply when it is there and meant for the
// tab's present state (a "log-path" reply only while no log path is known,
// a "log-from-file" reply only while one is). Failures are logged and
// recorded on the request; what to draw for it is returned (None also for
// a reply that waits).
agent::ViewReply poll_log_request(LogTab& tab, LogRequest which);
// All three, each on its own: one request's failure never holds back another.
std::array<agent::ViewReply, 3> poll_log_requests(LogTab& tab);

// Readers of the status-200 bodies.
json::Result<std::optional<std::string>> decode_log_path(std::string_view body);
json::Result<std::vector<LogName>> decode_log_list(std::string_view body);
json::Result<std::string> decode_log_rows(std::string_view body);

// Path helpers, in the manner of a file-system path: the last component when
// it is a plain name ("." parts skipped, not "..", not the root), and the
// path naming `file` in the same directory (a `file` from "/" replaces it).
std::optional<std::string_view> plain_file_name(std::string_view path);
std::string with_file_name(std::string_view path, std::string_view file);

// Reads "%Y-%m-%dT%H:%M:%S" from the start of `text` into the two ends of a
// range: midnight of that day and the time read. False leaves both alone.
bool read_modification(std::string_view text, ui::TimePicker& from, ui::TimePicker& to);

std::uint16_t clamp_log_rows(long long rows);

}  // namespace velk::tree::instance
