// The drawing of the profiling tab: thin over profiling.cpp's requests and
// replies. Every server text is drawn unformatted and never makes an ID.
#include "info_rows/info_rows.h"
#include "tree/instance/database/profiling/profiling_state.h"
#include "tree/instance/database/profiling/query_graph.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/gtk_file_dialog.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

namespace velk::tree::instance::database::profiling {

namespace {

constexpr ImGuiWindowFlags kScrollBoth = ImGuiWindowFlags_HorizontalScrollbar;

std::string caption(const info_rows::Language& lang, const char* key) {
    return fmt::format("{}##{}", info_rows::tr_or_missing(lang, key), key);
}

// Mark::None returns before anything is drawn, so an idle request takes up no space.
void draw_status(const ListStatus& s) {
    ui::RequestMark mark = ui::RequestMark::None;
    switch (s.mark) {
        case ListStatus::Mark::None: return;
        case ListStatus::Mark::Pending: mark = ui::RequestMark::Pending; break;
        case ListStatus::Mark::Failed: mark = ui::RequestMark::Failed; break;
        case ListStatus::Mark::HttpFailed: mark = ui::RequestMark::HttpFailed; break;
    }
    if (s.body)
        ui::request_mark(mark, s.name, s.detail, std::string_view(*s.body));
    else
        ui::request_mark(mark, s.name, s.detail);
}

// The table's rows for the filter cache: the listed queries in id order.
class QueryRows final : public info_rows::FilterTableSource {
public:
    // Keeps a reference, not a copy: the filter boxes it hands out edit the state's own filter. It
    // is made anew for each drawing of the table and must not outlive the state.
    explicit QueryRows(ProfilingState& state) : state_(state) {}
    std::size_t row_count() const override { return state_.rows.size(); }
    std::size_t column_count() const override { return 7; }
    std::string_view column_key(std::size_t column) const override {
        // The filter is itself a Query, so its cells carry the same keys in the same column order
        // as those of a listed row.
        return running_query_row_cells(state_.filter)[column].key;
    }
    void filter_cells(std::vector<std::string>& out) const override {
        const Query& f = state_.filter;
        // Five texts for seven columns: the elapsed and estimated columns have none here, and the
        // third is the query's text, not the loc_text that the table draws.
        out.assign({f.query_id_str, f.backend_pid_str, f.query_string, f.query_started, f.etc});
    }
    std::string* filter_box(std::size_t column) override { return filter_boxes(state_.filter)[column]; }
    bool any_filter_set() const override { return profiling::any_filter_set(state_.filter); }
    void clear_filters() override { state_.filter = Query{}; }
    bool row_matches(std::size_t row) const override {
        return query_matches_filter(*state_.rows[row], state_.filter);
    }
    void row_cells(std::size_t row, std::vector<std::string>& out) const override {
        out.clear();
        for (const info_rows::Cell& c : running_query_row_cells(*state_.rows[row])) out.push_back(c.text);
    }
    // The address alone does not prove that the list is the same: set_queries clears and refills
    // one vector, which may keep its storage. That is why it also invalidates the filter cache
    // itself.
    const void* rows_address() const override { return state_.rows.data(); }

private:
    ProfilingState& state_;
};

// The views point into the query's own strings, so they hold only while it lives unchanged. The
// order must match the columns that QueryRows describes.
std::array<std::string_view, 7> profiled_query_cells(const Query& q) {
    return {q.query_id_str, q.backend_pid_str, q.loc_text,      q.query_started,
            q.etc,          q.elapsed_text,    q.estimated_text};
}

void profiled_query_row(const Query& q) {
    const auto cells = profiled_query_cells(q);
    for (int c = 0; c < 7; ++c) {
        ImGui::TableSetColumnIndex(c);
        ui::cell_text(cells[static_cast<std::size_t>(c)]);
    }
}

void queries_table(ProfilingState& state, float row_height, const info_rows::Language& lang) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    // With less than 200 px left the table keeps 200, and the surrounding area scrolls to reach
    // the rest.
    const float height = std::max(200.0f, ImGui::GetContentRegionAvail().y);
    // As wide as its columns: the surrounding area scrolls sideways.
    const float width = ui::fitted_table_width("##profiled_queries");
    // The click is only noted inside the loop and acted on once the table is closed, so that no
    // request starts while rows are still being drawn.
    std::weak_ptr<Query> clicked;
    bool was_clicked = false;
    {
        ui::Table table{"##profiled_queries", 7, kFlags, ImVec2(width, height)};
        if (!table) return;
        QueryRows source(state);
        for (int c = 0; c < 7; ++c) {
            // All seven columns share one label, so the index is what tells their IDs apart.
            ui::Id id{c};
            // The operator does not resize these, so ImGui keeps each one
            // as wide as its widest drawn text (no initial width: a given
            // one would pin a column that cannot be resized).
            ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize,
                                    0.0f);
        }
        // Keeps the header row with its filter boxes in view while the rows scroll. ImGui wants
        // this call before the first row.
        ImGui::TableSetupScrollFreeze(0, 1);
        // Every query, not only those the filter keeps.
        const auto every_row = [&](ui::RowCells& cells) {
            for (const QueryRef& q : state.rows) {
                const auto texts = profiled_query_cells(*q);
                for (int c = 0; c < 7; ++c) cells.text(c, texts[static_cast<std::size_t>(c)]);
            }
        };
        // The clipper below submits only the visible rows, and widths taken from those alone would
        // change while scrolling. The measuring closure therefore supplies the texts of the whole
        // list.
        const ui::FitColumns fit{ui::rows_key(state.rows.data(), state.rows.size()), every_row};
        // Two lines high, to hold a label and a filter box.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 2.0f * row_height);
        for (std::size_t c = 0; c < 7; ++c) {
            ImGui::TableSetColumnIndex(static_cast<int>(c));
            ui::Id id{static_cast<int>(c)};
            info_rows::tr_label_edit(source.column_key(c), lang, source.filter_box(c));
        }
        // After the header, so a key typed this frame filters this frame.
        state.filtered.refresh(source);
        // These are positions in state.rows, not queries. If kept is {2, 5}, the second drawn row
        // shows state.rows[5].
        const auto kept = state.filtered.kept();
        ui::first_row_after_filter_change(state.filtered.filter_changes());
        const QueryRef selected = state.selected.lock();
        ImGuiListClipper clipper;
        // The clipper and TableNextRow must use the same pitch. The clipper works out the visible
        // range from it, and rows of another height would drift away from that range as the list
        // scrolls.
        const float pitch = ui::row_pitch(row_height);
        clipper.Begin(static_cast<int>(kept.size()), pitch);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const QueryRef& q = state.rows[kept[static_cast<std::size_t>(i)]];
                ImGui::TableNextRow(0, pitch);
                ImGui::TableSetColumnIndex(0);
                ui::Id id{i};
                const bool is_selected = selected && selected->query_id == q->query_id;
                // The selectable is drawn first, across all columns, then the cursor goes back to
                // its start so that the texts lie on top of it. Without that step the first cell
                // would land below the selectable.
                const ImVec2 start = ImGui::GetCursorPos();
                if (ImGui::Selectable("##row", is_selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                                      ImVec2(0.0f, row_height))) {
                    clicked = q;
                    was_clicked = true;
                }
                ImGui::SetCursorPos(start);
                profiled_query_row(*q);
            }
        }
    }
    if (!was_clicked) return;
    // The request goes out for every click, so clicking the selected row again asks for a fresh
    // dump and drops its kept error. The query is locked first because clicked does not own it.
    if (const QueryRef q = clicked.lock()) request_profile_dump(state, *q);
    state.selected = clicked;
}

void profiling_toolbar(ProfilingState& state, const info_rows::Language& lang) {
    // Cleared before the table is drawn, so the refresh in queries_table already works with the
    // empty filter in this frame.
    if (info_rows::clear_filters_button(lang, any_filter_set(state.filter))) state.filter = Query{};
    const float row_height = ImGui::GetTextLineHeight();
    ui::Child area{"profiled_queries_area", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (area) queries_table(state, row_height, lang);
}

void profiling_view_switch(ProfileView& view, bool& show_sql, const info_rows::Language& lang) {
    if (ui::toggle_button(caption(lang, "sql").c_str(), show_sql)) show_sql = !show_sql;
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    const std::string list = caption(lang, "list");
    // A Selectable without a width would fill the rest of the line and leave no room for the
    // second choice. The last argument leaves the part from ## on out of the measurement, so only
    // the visible word counts.
    if (ImGui::Selectable(list.c_str(), view == ProfileView::List, 0, ImGui::CalcTextSize(list.c_str(), nullptr, true)))
        view = ProfileView::List;
    ImGui::SameLine();
    const std::string graph = caption(lang, "graph");
    if (ImGui::Selectable(graph.c_str(), view == ProfileView::Graph, 0,
                          ImGui::CalcTextSize(graph.c_str(), nullptr, true)))
        view = ProfileView::Graph;
}

void profiling_view(ProfilingTab& tab, const info_rows::Language& lang, Query& query, ui::FileDialog& dialog) {
    profiling_view_switch(tab.view, tab.show_sql, lang);
    ui::Child area{"profile_view", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (!area) return;
    if (tab.view == ProfileView::Graph) {
        query.graph.toolbar_row(dialog);
        query.graph.show();
        return;
    }
    query.graph.show_list();
}

void query_text_view(ProfilingTab& tab, const QueryRef& query) {
    // The view reads a copy made when another query is shown: it is
    // read-only, so the query's text is never changed through it.
    if (tab.sql_view_for.lock() != query) {
        // Also runs when the remembered query is gone: the expired reference locks to null, which
        // differs from the given query. The caller must pass a query that is not null.
        tab.sql_view.set_text(query->query_string);
        tab.sql_view_for = query;
    }
    ui::Child area{"query_text", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (!area) return;
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    // The view is as tall as its text, and the child around it does the scrolling.
    options.rows = ui::kAllLines;
    options.own_scrollbar = false;
    ui::Font mono(ui::font(ui::TextStyle::Monospace));
    // The ID follows the query, so what ImGui remembers for one text is not applied to the next.
    const std::string id = "query_string_" + query->query_id_str;
    ui::show_code_view(id.c_str(), tab.sql_view, options);
}

void profile_node_details(graph_view::GraphNode& node) {
    const auto* payload = node.payload_as<ProfilePayload>();
    if (!payload) return;
    ui::Child area{"profile_node_details", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (!area) return;
    {
        ui::Font heading(ui::font(ui::TextStyle::Heading));
        ui::text_whole_on_hover(payload->payload_title());
    }
    query_profile_rows(payload->profile());
}

// Only the selected query is polled. If another row is chosen while a dump is outstanding, that
// reply stays with its query until the query is selected again. The lock taken here keeps the
// query alive for the closures below.
void profile_area(ProfilingTab& tab, const info_rows::Language& lang) {
    const QueryRef query = tab.state->selected.lock();
    if (!query) return;
    const DumpStatus dump = take_profile_dump(tab.state->agent, *query);
    draw_status(dump.status);
    // Only a failure already known from an earlier frame blocks the view. While a request is
    // pending, its mark is drawn and the graph already held by the query stays visible below.
    if (dump.blocks) return;

    // The fallback must be declared in this scope, since the reference and the closures that
    // capture it may use it until the function ends.
    ui::GtkFileDialog fallback;
    ui::FileDialog& dialog = tab.agent && tab.agent->file_dialog ? *tab.agent->file_dialog : fallback;
    const auto centre = [&] { profiling_view(tab, lang, *query, dialog); };
    const auto with_details = [&] {
        const auto node = query->graph.selection.lock();
        // Without a chosen node the profile gets the whole area and no side panel is opened.
        // Otherwise the lock holds the node until the panel has been drawn.
        if (!node) return centre();
        ui::split_panel(
            "profile_details", ui::Edge::Right, tab.details_panel, [&] { profile_node_details(*node); }, centre);
    };
    if (!tab.show_sql) return with_details();
    ui::split_panel(
        "profile_sql", ui::Edge::Left, tab.sql_panel, [&] { query_text_view(tab, query); }, with_details);
}

}  // namespace

void poll_profiled_queries(ProfilingTab& tab) { draw_status(take_profiled_queries(tab)); }

// The reply is taken before the panels are drawn. It may replace the rows and free the old
// queries, which must not happen while the table walks over them, and a new list is shown in the
// frame it arrives. A click in the upper panel sets the selection that profile_area then reads.
void profiling_panel(ProfilingTab& tab, const info_rows::Language& lang) {
    poll_profiled_queries(tab);
    ui::split_panel(
        "profiling_top", ui::Edge::Top, tab.top_panel, [&] { profiling_toolbar(*tab.state, lang); },
        [&] { profile_area(tab, lang); });
}

}  // namespace velk::tree::instance::database::profiling
