#pragma once
// The processes table of a database's sessions: the sessions of one reply
// with the cell texts and lower-cased fields made once when the reply
// arrives, the filter record and the chosen session; and the read-only
// query viewer shown in the table, the detail panel and the lock graph.
// GUI thread only.
#include "info_rows/filter_table.h"
#include "tree/instance/database/sessions/process.h"
#include "ui/code_view.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velk::info_rows {
struct Language;
}

namespace velk::tree::instance::database::sessions {

// The sessions of one reply by pid, the later record of a repeated pid kept.
using ProcessMap = std::map<std::uint64_t, std::shared_ptr<Process>>;

// The fields the filter compares without regard to case, in testing order.
inline constexpr std::size_t kLoweredFields = 8;

struct ProcessRow {
    std::shared_ptr<Process> process;
    std::string pid_text;
    std::string query_id_text;   // empty when absent (the cell)
    std::string query_id_match;  // "0" when absent (what the filter sees)
    std::string loc_text;        // "<lines> LOC"
    // status, db_name, user_name, application_name, client_addr,
    // backend_type, query, wait_age
    std::array<std::string, kLoweredFields> lowered;
};

struct ProcessList {
    // A session record used as the filter template: its text fields hold the
    // filter texts; the empty filter is the default record.
    Process filter;
    std::weak_ptr<Process> selected;
    ProcessMap processes;
    // `processes` in map order, prepared for the table.
    std::vector<ProcessRow> rows;
    info_rows::FilterTableCache cache;
};
using ProcessListCell = std::shared_ptr<ProcessList>;

// A list over `processes` with its rows prepared.
ProcessListCell make_process_list(ProcessMap processes);

// Lines cut at line feeds, a final line feed opening no new line; "" has 0.
std::size_t query_line_count(std::string_view query);

bool filter_is_set(const Process& filter);
// The rows the filter keeps, as the table shows them (map order).
std::vector<std::uint64_t> matching_pids(ProcessList& list);

// The query viewers of one list by pid, each holding its session's query
// highlighted once.
struct QueryViews {
    std::map<std::uint64_t, ui::CodeView> views;
    ui::CodeView& view_for(const Process& process);
};

// The session's query read-only, then "Explain", which hands the query to
// the plans form through the session's cell.
void query_code_view(const Process& process, QueryViews& views);

// The query alone in a tooltip, without Explain (the pointer cannot reach
// into a tooltip): no wider than the display holds it, a longer line cut
// there with the mark.
void query_tooltip(const Process& process, QueryViews& views);

// "Clear Filters" and the table, rows chosen by a click.
void processes_toolbar(ProcessList& list, QueryViews& views, const info_rows::Language& lang);

}  // namespace velk::tree::instance::database::sessions
