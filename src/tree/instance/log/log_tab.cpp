/*
 * Runs the log tab's requests and takes their replies without drawing anything. Asking for the
 * list forgets the known path and sends two presets; the path reply then selects its file and asks
 * for that file's rows, while the list reply fills the choices. Picking a file or pressing load
 * swaps the file name inside the known path and asks for rows again. Whether a log path is known
 * decides which replies are taken, so a path or rows reply that does not fit stays in its slot.
 * Replies are decoded into locals first, and the tab changes only when decoding has succeeded or
 * failed as a whole.
 */
#include "tree/instance/log/log_tab.h"

#include "agent/conn_str.h"
#include "agent/decode.h"
#include "agent/presets/preset_request.h"
#include "json/reader.h"
#include "log/log.h"
#include "tree/space/binary_size.h"

#include <algorithm>
#include <utility>

namespace velk::tree::instance {

namespace {

constexpr std::string_view kPathPreset = "log-path";
constexpr std::string_view kListPreset = "log-list";

// The last component's bytes [begin, end), with trailing separators and
// "." parts stepped over; empty for the root or an empty path.
std::pair<std::size_t, std::size_t> last_component(std::string_view path) {
    std::size_t end = path.size();
    // For "/var/log/./" the first pass finds "." at 9 and moves the end back to it; the second
    // pass strips the slash and returns {5, 8}, which is "log". A "." at the very start is
    // returned as it is, and plain_file_name turns it down.
    for (;;) {
        while (end > 0 && path[end - 1] == '/') --end;
        if (end == 0) return {0, 0};
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        if (path.substr(begin, end - begin) == "." && begin > 0) {
            end = begin;
            continue;
        }
        return {begin, end};
    }
}

// The directory part left after cutting the last component at `begin`:
// without trailing separators or "." parts, but a lone root stays.
std::string parent_before(std::string_view path, std::size_t begin) {
    std::string out(path.substr(0, begin));
    for (;;) {
        while (out.size() > 1 && out.back() == '/') out.pop_back();
        if (out.size() > 1 && out.ends_with("/.")) {
            out.pop_back();
            continue;
        }
        return out;
    }
}

void send_rows(LogTab& tab, std::string path) {
    // The old decode error goes before the new request is sent, else its mark would outlive the
    // request it belongs to.
    tab.rows_error.reset();
    tab.agent->send_log_from_file(tab.addr->host,
                                  agent::PresetRequest::log_from_file(std::move(path), tab.date_from.to_string(),
                                                                      tab.date_to.to_string(), tab.show_log_rows),
                                  tab.rows_request);
}

std::optional<agent::PendingRequest>& field_of(LogTab& tab, LogRequest which) {
    switch (which) {
        case LogRequest::Path: return tab.path_request;
        case LogRequest::Files: return tab.files_request;
        case LogRequest::Rows: break;
    }
    return tab.rows_request;
}

// A status-200 reply that the tab's present state does not take: a
// "log-path" reply once a log path is known, a "log-from-file" reply while
// none is. It waits unread for a state that takes it, or to be replaced.
bool waits_unread(LogTab& tab, LogRequest which) {
    if (which == LogRequest::Files) return false;
    // Path waits when a log path is known, Rows when none is. The comparison is true exactly for
    // the two fitting pairs, which leave here and are polled as usual.
    if ((which == LogRequest::Path) != tab.log_path.has_value()) return false;
    std::optional<agent::PendingRequest>& field = field_of(tab, which);
    // Only a good reply may wait. Errors, other statuses and requests still under way go on to the
    // normal poll, so they are still marked.
    if (!field || field->error) return false;
    const net::Reply* reply = field->poll();
    return reply && reply->has_value() && (*reply)->response.status == 200;
}

// A failed decode stays on show on its request until the next request.
void keep_failure(std::optional<agent::PendingRequest>& field, std::string_view name, const std::string& error) {
    field = agent::PendingRequest{std::string(name), error, {}, 1};
}

// The value type comes from what the reader returns, so one helper serves all three bodies.
template <class Read>
auto decode_log(std::string_view body, Read&& read) {
    using T = typename std::invoke_result_t<Read, json::Value>::value_type;
    return agent::decode_body_as<T>(nullptr, agent::OnCode::OutputOnly, body, std::forward<Read>(read));
}

}  // namespace

std::optional<json::Error> read_into(json::Value v, LogName& out) {
    LogName file;
    if (auto e = json::read_record(v, json::RecordForm{"struct LogName"}, json::field("name", file.name),
                                   json::field("size", file.size), json::field("modification", file.modification)))
        return e;
    // Worked out here once per file, so drawing a long list formats no sizes. `out` is written
    // last and stays as it was when the record does not read.
    file.size_text = space::binary_size_text(static_cast<double>(file.size));
    out = std::move(file);
    return std::nullopt;
}

LogTab::LogTab(const ui::TimePicker& now) : date_from(ui::TimePicker::start_of_day(now)), date_to(now) {}

// The counter moves even when the new text equals the old one. The drawing code compares it with
// the generation its view last took and copies the text only when they differ.
void LogTab::set_log_text(std::string text) {
    log_text_ = std::move(text);
    ++log_text_generation_;
}

// Takes a wide integer so that the limits apply before the narrowing: 70000 becomes 10000, where a
// plain cast to 16 bits would give 4464.
std::uint16_t clamp_log_rows(long long rows) {
    return static_cast<std::uint16_t>(std::clamp<long long>(rows, kMinLogRows, kMaxLogRows));
}

std::optional<std::string_view> plain_file_name(std::string_view path) {
    const auto [begin, end] = last_component(path);
    const std::string_view name = path.substr(begin, end - begin);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::string with_file_name(std::string_view path, std::string_view file) {
    // Only a plain last name is cut off. "/var/log/a.log" with "b.log" gives "/var/log/b.log", but
    // "/var/.." is kept whole and gives "/var/../b.log".
    std::string out = plain_file_name(path) ? parent_before(path, last_component(path).first) : std::string(path);
    if (file.starts_with('/')) return std::string(file);
    if (!out.empty() && out.back() != '/') out += '/';
    out += file;
    return out;
}

bool read_modification(std::string_view text, ui::TimePicker& from, ui::TimePicker& to) {
    // "YYYY-MM-DDTHH:MM:SS": digits where the pattern has them, its own
    // separators between.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    // The shape check has already proved that these places hold digits, so plain arithmetic is
    // enough, and four digits at most cannot overflow.
    auto number = [&](std::size_t at, std::size_t len) {
        int n = 0;
        for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (text[i] - '0');
        return n;
    };
    const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                           std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // A leap second (":60", which the pattern admits) shows as :59.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return false;
    from.date = to.date = date;
    from.hour = from.minute = from.second = 0;
    to.hour = static_cast<std::uint8_t>(hour);
    to.minute = static_cast<std::uint8_t>(minute);
    to.second = static_cast<std::uint8_t>(std::min(second, 59));
    return true;
}

json::Result<std::optional<std::string>> decode_log_path(std::string_view body) {
    return decode_log(body, [](json::Value output) -> json::Result<std::optional<std::string>> {
        std::optional<std::string> path;
        // A reply that names no log path is not an error: the result is then an empty optional,
        // and the poll sends no rows request for it.
        if (auto e = json::read_record(output, json::RecordForm{"struct Path"}, json::optional_field("log_path", path)))
            return std::unexpected(std::move(*e));
        return path;
    });
}

json::Result<std::vector<LogName>> decode_log_list(std::string_view body) {
    return decode_log(body, [](json::Value output) -> json::Result<std::vector<LogName>> {
        std::vector<LogName> files;
        if (auto e = json::read_into(output, files)) return std::unexpected(std::move(*e));
        return files;
    });
}

json::Result<std::string> decode_log_rows(std::string_view body) {
    return decode_log(body, [](json::Value output) { return agent::output_as_string(output); });
}

void request_log_list(LogTab& tab) {
    // Needed before asking: while a path is known, a good "log-path" reply would be left waiting.
    // A rows reply still on its way now waits instead, until the new path's own rows request
    // replaces it. The selected file and the shown text stay.
    tab.log_path.reset();
    tab.files.clear();
    const agent::ConnStr conn = agent::ConnStr::from_address(tab.addr, "velk");
    tab.agent->send_preset(tab.addr->host, agent::PresetRequest{std::string(kPathPreset), conn}, tab.path_request);
    tab.agent->send_preset(tab.addr->host, agent::PresetRequest{std::string(kListPreset), conn}, tab.files_request);
}

// The new path is stored as well as sent, so the next request starts from the file last asked for.
// An absolute `selected_file` replaces the directory too.
void request_log_rows(LogTab& tab) {
    if (!tab.log_path) return;
    *tab.log_path = with_file_name(*tab.log_path, tab.selected_file);
    send_rows(tab, *tab.log_path);
}

// The file is selected even when its time does not read; the range then keeps its values and no
// rows are asked for. `file` may be an element of `tab.files`, which nothing on this road changes.
void pick_log_file(LogTab& tab, const LogName& file) {
    tab.selected_file = file.name;
    if (read_modification(file.modification, tab.date_from, tab.date_to)) request_log_rows(tab);
}

std::string_view log_request_op(LogRequest which) { return which == LogRequest::Files ? "get_files" : "get_info"; }

agent::ViewReply poll_log_request(LogTab& tab, LogRequest which) {
    using State = agent::ViewReply::State;
    std::optional<agent::PendingRequest>& field = field_of(tab, which);
    // A rows reply that failed to decode is remembered on the tab and not in the request slot, so
    // with an empty slot the failure is reported from there on each poll.
    if (which == LogRequest::Rows && !field && tab.rows_error)
        return agent::ViewReply{State::Failed, "log-from-file", *tab.rows_error, std::nullopt};
    if (waits_unread(tab, which)) return {};

    // The outer optional says that a path reply was decoded, the inner one whether it named a
    // path. Both must hold before the tab takes it.
    std::optional<std::optional<std::string>> path;
    std::vector<LogName> files;
    std::string rows;
    agent::ViewReply reply = agent::poll_view_reply(
        field, kLogTarget, log_request_op(which), tab.agent->repaint_ctx,
        [&](std::string_view body) -> std::optional<json::Error> {
            switch (which) {
                case LogRequest::Path: {
                    auto read = decode_log_path(body);
                    if (!read) return read.error();
                    path = std::move(*read);
                    return std::nullopt;
                }
                case LogRequest::Files: {
                    auto read = decode_log_list(body);
                    if (!read) return read.error();
                    files = std::move(*read);
                    return std::nullopt;
                }
                case LogRequest::Rows: break;
            }
            auto read = decode_log_rows(body);
            if (!read) return read.error();
            rows = std::move(*read);
            return std::nullopt;
        });

    if (reply.state == State::Decoded) {
        switch (which) {
            case LogRequest::Path:
                if (path && *path) {
                    std::string p = std::move(**path);
                    // The path is copied into the request first, because the lines below still
                    // read it for the file name and then move it into the tab. Storing it also
                    // lets the rows reply be taken, as Rows waits while no path is known.
                    send_rows(tab, p);
                    if (tab.agent->repaint_ctx) tab.agent->repaint_ctx->request_repaint();
                    // A path that ends in no plain name, such as "/" or one ending in "..", leaves
                    // the selection empty.
                    tab.selected_file = std::string(plain_file_name(p).value_or(""));
                    tab.log_path = std::move(p);
                }
                break;
            case LogRequest::Files: tab.files = std::move(files); break;
            case LogRequest::Rows: tab.set_log_text(std::move(rows)); break;
        }
    } else if (reply.state == State::DecodeFailed) {
        switch (which) {
            case LogRequest::Path:
                velk::log::error(kLogTarget, "Log path parse error: {}", reply.detail);
                // Path and Files keep their failure in the request slot itself, so sending the
                // request again replaces it.
                keep_failure(field, reply.name, reply.detail);
                break;
            case LogRequest::Files: keep_failure(field, reply.name, reply.detail); break;
            case LogRequest::Rows:
                velk::log::error(kLogTarget, "Log parse error: {}", reply.detail);
                // The error takes the place of the log text in the view, while `rows_error` keeps
                // the mark beside the load button.
                tab.set_log_text(reply.detail);
                tab.rows_error = reply.detail;
                break;
        }
        velk::log::error(kLogTarget, "{} -> {}", reply.name, reply.detail);
    }
    return reply;
}

// A braced list is evaluated from left to right, so Path comes first: the path it takes and the
// rows request it sends are already in place when Rows is polled in the same pass.
std::array<agent::ViewReply, 3> poll_log_requests(LogTab& tab) {
    return {poll_log_request(tab, LogRequest::Path), poll_log_request(tab, LogRequest::Files),
            poll_log_request(tab, LogRequest::Rows)};
}

}  // namespace velk::tree::instance
