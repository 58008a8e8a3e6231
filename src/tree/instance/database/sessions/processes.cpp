/*
 * Prepares the session list for display, filters it and draws it with the SQL text of its queries.
 * make_process_list does the costly work once per list: it formats the cells and lowers the
 * searchable texts. ProcessTable is a short-lived adapter that lets the generic filter table read
 * that list; what must last between frames, such as filter, selection and cache, stays in
 * ProcessList, and the code views stay in QueryViews. Rows, filter boxes and keys are tied
 * together by column index alone.
 */
#include "tree/instance/database/sessions/processes.h"

#include "info_rows/language.h"
#include "text/contains.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

namespace velk::tree::instance::database::sessions {

namespace {

constexpr std::size_t kColumns = 12;
// The order is shared with filter_box and row_cells, and kQueryColumn is the index of "query"
// here. Moving a column means changing all of them.
constexpr std::array<std::string_view, kColumns> kKeys = {
    "pid",          "status",   "database", "user",      "application", "address",
    "backend_type", "query_id", "query",    "query_age", "tx_age",      "wait_age"};
constexpr std::size_t kQueryColumn = 8;

// The filter texts in the order the row filter tests them.
std::array<const std::string*, kLoweredFields> lowered_sources(const Process& p) {
    // The filter and the rows both take their texts from here, so index i means the same field on
    // both sides in row_matches. The pointers lead into `p` and are valid only while it lives.
    return {&p.status, &p.db_name, &p.user_name, &p.application_name, &p.client_addr, &p.backend_type, &p.query,
            &p.wait_age};
}

const Process& default_process() {
    // Kept static because filter_is_set runs for every row tested, and building a Process
    // allocates its explain cell each time.
    static const Process empty;
    return empty;
}

// The table's view of a list for one frame. The filter is lowered once per
// frame; the rows' fields were lowered when the reply came.
class ProcessTable final : public info_rows::FilterTableSource {
public:
    ProcessTable(ProcessList& list, QueryViews& views) : list_(list), views_(views) {}

    std::size_t row_count() const override { return list_.rows.size(); }
    std::size_t column_count() const override { return kColumns; }
    std::string_view column_key(std::size_t column) const override { return kKeys[column]; }
    void filter_cells(std::vector<std::string>& out) const override {
        out.clear();
        const Process& f = list_.filter;
        // These are the ten fields that filter_box hands out; a new box needs its text added here
        // too. The pid and query id filters use their text fields, not the parsed values.
        for (const std::string* s : {&f.pid_str, &f.status, &f.db_name, &f.user_name, &f.application_name,
                                     &f.client_addr, &f.backend_type, &f.query_id_str, &f.query, &f.wait_age})
            out.push_back(*s);
        // The cache asks for the cells before testing rows: the filter as
        // typed or cleared in this frame.
        const auto sources = lowered_sources(f);
        for (std::size_t i = 0; i < kLoweredFields; ++i) lowered_[i] = text::to_lower(*sources[i]);
    }
    std::string* filter_box(std::size_t column) override {
        Process& f = list_.filter;
        switch (column) {
            case 0: return &f.pid_str;
            case 1: return &f.status;
            case 2: return &f.db_name;
            case 3: return &f.user_name;
            case 4: return &f.application_name;
            case 5: return &f.client_addr;
            case 6: return &f.backend_type;
            case 7: return &f.query_id_str;
            case 8: return &f.query;
            case 11: return &f.wait_age;
            // Columns 9 and 10, query_age and tx_age, have no filter box.
            default: return nullptr;
        }
    }
    bool any_filter_set() const override { return filter_is_set(list_.filter); }
    void clear_filters() override { list_.filter = Process{}; }
    // A row must satisfy every filter. An empty filter text is found in any string, so unused
    // boxes exclude nothing.
    bool row_matches(std::size_t r) const override {
        if (!filter_is_set(list_.filter)) return true;
        const ProcessRow& row = list_.rows[r];
        // Pid and query id are searched as typed, without lowering: "12" matches 12, 3120 and 512.
        if (row.pid_text.find(list_.filter.pid_str) == std::string::npos) return false;
        if (row.query_id_match.find(list_.filter.query_id_str) == std::string::npos) return false;
        for (std::size_t i = 0; i < kLoweredFields; ++i)
            if (row.lowered[i].find(lowered_[i]) == std::string::npos) return false;
        return true;
    }
    void row_cells(std::size_t r, std::vector<std::string>& out) const override {
        const ProcessRow& row = list_.rows[r];
        const Process& p = *row.process;
        out.resize(kColumns);
        // Follows the order of kKeys. The query column shows only the line count, while its filter
        // searches the full query text.
        const std::string* texts[kColumns] = {&row.pid_text,   &p.status,          &p.db_name,   &p.user_name,
                                              &p.application_name, &p.client_addr, &p.backend_type,
                                              &row.query_id_text,  &row.loc_text,  &p.query_age, &p.tx_age,
                                              &p.wait_age};
        for (std::size_t c = 0; c < kColumns; ++c) out[c].assign(*texts[c]);
    }
    const void* rows_address() const override { return list_.rows.data(); }

    bool rows_selectable() const override { return true; }
    bool row_selected(std::size_t r) const override {
        // The selection is held weakly, so it lapses once its record is gone. Rows are compared by
        // pid, not by address.
        const auto chosen = list_.selected.lock();
        return chosen && chosen->pid == list_.rows[r].process->pid;
    }
    void row_clicked(std::size_t r) override { list_.selected = list_.rows[r].process; }
    void cell_hovered(std::size_t r, std::size_t column) override {
        // Only the query cell has a tooltip, since its text shows nothing but the number of lines.
        if (column != kQueryColumn) return;
        query_tooltip(*list_.rows[r].process, views_);
    }

private:
    ProcessList& list_;
    QueryViews& views_;
    mutable std::array<std::string, kLoweredFields> lowered_;
};

}  // namespace

// A final line feed ends the last line rather than opening another: "a\nb" and "a\nb\n" both count
// 2, and an empty query counts 0.
std::size_t query_line_count(std::string_view query) {
    if (query.empty()) return 0;
    const auto feeds = static_cast<std::size_t>(std::count(query.begin(), query.end(), '\n'));
    return query.back() == '\n' ? feeds : feeds + 1;
}

// Relies on Process comparing explain cells by content, as the filter and the default record each
// own a separate cell.
bool filter_is_set(const Process& filter) { return !(filter == default_process()); }

ProcessListCell make_process_list(ProcessMap processes) {
    auto list = std::make_shared<ProcessList>();
    list->processes = std::move(processes);
    list->rows.reserve(list->processes.size());
    // Each row shares its record with the map, so both see the same Process. The prepared texts
    // are copies and do not follow later changes to it.
    for (const auto& [pid, process] : list->processes) {
        ProcessRow row;
        row.process = process;
        row.pid_text = fmt::format("{}", pid);
        row.query_id_text = process->query_id.value_or(std::string());
        // A session without a query id shows an empty cell but is matched as "0", so typing 0 in
        // that filter finds it as well.
        row.query_id_match = process->query_id.value_or(std::string("0"));
        row.loc_text = fmt::format("{} LOC", query_line_count(process->query));
        const auto sources = lowered_sources(*process);
        for (std::size_t i = 0; i < kLoweredFields; ++i) row.lowered[i] = text::to_lower(*sources[i]);
        list->rows.push_back(std::move(row));
    }
    return list;
}

std::vector<std::uint64_t> matching_pids(ProcessList& list) {
    // The table needs a QueryViews to be built, but nothing is hovered here, so an empty temporary
    // one will do.
    QueryViews views;
    ProcessTable table(list, views);
    // Refreshes the list's own cache, the one the toolbar uses. What it keeps are row indexes,
    // which have to be mapped back to pids.
    list.cache.refresh(table);
    std::vector<std::uint64_t> out;
    for (std::uint32_t r : list.cache.kept()) out.push_back(list.rows[r].process->pid);
    return out;
}

ui::CodeView& QueryViews::view_for(const Process& process) {
    auto [it, made] = views.try_emplace(process.pid, text::CodeLanguage::Sql);
    // The text is set only when the entry is created; as long as it stays, later calls for the
    // same pid return the view as it is, with its scroll and caret.
    if (made) it->second.set_text(process.query);
    return it->second;
}

namespace {

// `most_width` bounds the view, cutting its longer lines; 0 for none.
// `explain`: the Explain button below it, where a pointer can reach it.
void show_query(const Process& process, QueryViews& views, float most_width, bool explain) {
    ui::CodeView& view = views.view_for(process);
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    options.editable = false;
    options.line_numbers = true;
    options.rows = ui::kAllLines;
    options.stick_to_bottom = true;
    {
        // As wide as the longest line, so nothing is wrapped.
        ImFont* mono = ui::font(ui::TextStyle::Monospace);
        const float advance = mono->CalcTextSizeA(mono->FontSize, FLT_MAX, 0.0f, " ").x;
        const std::size_t digits = fmt::formatted_size("{}", view.doc.line_count());
        // Longest line, plus the digits of the highest line number, plus four spare cells: 80
        // columns and 120 lines give 80 + 3 + 4 = 87 cells. Multiplying by the width of one blank
        // works because the font is monospaced.
        options.width = static_cast<float>(view.doc.max_columns() + digits + 4) * advance;
    }
    if (most_width > 0.0f && options.width > most_width) {
        options.width = most_width;
        options.cut_at_width = true;
    }
    // Identities by pid: two sessions keep their own scroll and caret. The
    // database name is server text and stays out of the ID.
    const std::string id = fmt::format("{}_query", process.pid);
    ui::show_code_view(id.c_str(), view, options);
    if (!explain) return;
    // The button comes first in the condition so that it is drawn even without a cell; a press
    // then does nothing. With one, the query is left in the cell the plans form shares.
    if (ImGui::Button("Explain##explain_query") && process.pending_explain_sql)
        *process.pending_explain_sql = process.query;
}

}  // namespace

void query_code_view(const Process& process, QueryViews& views) { show_query(process, views, 0.0f, true); }

// The query alone: a tooltip ends as the pointer leaves the cell, so a
// button in it could never be pressed. The detail panel has Explain.
void query_tooltip(const Process& process, QueryViews& views) {
    // The tooltip is open for as long as this object lives, so it must be declared before the
    // query is drawn.
    const ui::Tooltip tip;
    show_query(process, views, ui::tooltip_room().x, false);
}

void processes_toolbar(ProcessList& list, QueryViews& views, const info_rows::Language& lang) {
    // Built anew on each call, as it only refers to the list and views and keeps nothing itself
    // except the lowered filter.
    ProcessTable table(list, views);
    info_rows::show_filter_table(table, list.cache, lang);
}

}  // namespace velk::tree::instance::database::sessions
