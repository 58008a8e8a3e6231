/*
 * Draws the cache tab afresh each frame from one shared CacheState, which holds the plans, the
 * filter, the chosen plan and both graphs. `show_cache_tab` takes the replies first, then draws
 * the totals and the table above and, while the chosen plan is alive, the strip, query, graph and
 * node detail below. The widgets write straight into the state, so the order of drawing matters:
 * filter text is edited before the rows are picked, and the strip runs before the graph it may
 * switch. Clicks in the table are only noted while its rows are drawn and acted on afterwards.
 */
#include "tree/instance/cache/panel.h"

#include "info_rows/info_rows.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/tab.h"
#include "tree/tree.h"
#include "ui/buttons.h"
#include "ui/code_view.h"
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
#include <limits>

namespace velk::tree::instance::cache {

namespace {

using State = agent::ViewReply::State;
// ImGui windows scroll vertically by default, so adding the horizontal flag is enough to scroll
// both ways.
constexpr ImGuiWindowFlags kScrollBoth = ImGuiWindowFlags_HorizontalScrollbar;

// ImGui takes a widget's id from the part after "###", so the key alone identifies it and a change
// of language neither resets nor renames the widget.
std::string caption(const info_rows::Language& lang, const char* key) {
    return fmt::format("{}###{}", info_rows::tr_or_missing(lang, key), key);
}

// Draws the mark of one request on the current row; false when there is none.
bool reply_mark(const agent::ViewReply& reply, bool same_line) {
    ui::RequestMark mark = ui::RequestMark::None;
    switch (reply.state) {
        case State::Pending: mark = ui::RequestMark::Pending; break;
        case State::Failed:
        case State::DecodeFailed: mark = ui::RequestMark::Failed; break;
        case State::HttpFailed: mark = ui::RequestMark::HttpFailed; break;
        // Every other state draws nothing. The false tells the caller that the row is still
        // unused, so the next mark must not be joined to it with SameLine.
        default: return false;
    }
    if (same_line) ImGui::SameLine();
    if (reply.body)
        ui::request_mark(mark, reply.name, reply.detail, std::string_view(*reply.body));
    else
        ui::request_mark(mark, reply.name, reply.detail);
    return true;
}

// Ends with SameLine, so whatever is drawn next continues the row. SeparatorEx comes from
// imgui_internal.h.
void vertical_separator() {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

// Follows `mode` at the moment of the call: fetch it again after anything that may change the
// mode, rather than keeping the reference.
graph_view::GraphView& shown_graph(CacheState& state) {
    return state.mode == GraphKind::Profiling ? state.query_view : state.plan_view.plan_graph;
}

// Nests two splits: the detail on the right is cut off first, then the query on the left from what
// remains. With 1000 pixels the detail gets at most about 500, and the query at most half of the
// width still left.
void lower_panels(CacheState& state, const PlanInfo& plan, const info_rows::Language& lang, ui::FileDialog& dialog) {
    const auto central = [&] { cached_plan_graph(state, plan, lang, dialog); };
    // Each side panel leaves the graph at least half of the width it is given.
    const auto with_query = [&] {
        ui::split_panel(
            state.show_sql, "cached_plan_query", ui::Edge::Left, state.query_panel,
            [&] {
                ui::Child frame{"cached_plan_query_frame", ImVec2(0.0f, 0.0f), true};
                if (frame) cached_plan_query_view(state, plan);
            },
            central, 0.5f * ImGui::GetContentRegionAvail().x);
    };
    // The lock keeps the node alive for the whole draw. The middle part polls for replies, and a
    // new one replaces the graph that owns the node while the detail panel may still need it.
    auto chosen = shown_graph(state).selection.lock();
    const bool detail = chosen && (state.mode == GraphKind::Profiling ? chosen->payload_as<database::profiling::ProfilePayload>() != nullptr
                                                                      : chosen->payload_as<database::plans::PlanPayload>() != nullptr);
    // The graph keeps its window when a side panel opens or closes.
    ui::split_panel(
        detail, "cached_plan_detail", ui::Edge::Right, state.detail_panel,
        [&] {
            if (state.mode == GraphKind::Profiling)
                profile_node_detail(*chosen);
            else
                database::plans::db_plan_node_detail(*chosen);
        },
        with_query, 0.5f * ImGui::GetContentRegionAvail().x);
}

// The mode is written before the backend controls are reached, so choosing "profiling" shows them
// in the same frame.
void cached_plan_strip(CacheState& state, const PlanInfo& plan, const info_rows::Language& lang) {
    if (ui::toggle_button(caption(lang, "sql").c_str(), state.show_sql)) state.show_sql = !state.show_sql;
    vertical_separator();
    // A choice as wide as its caption, so the next one on the line takes its own clicks.
    const auto choice = [&](const char* key, bool selected) {
        return ImGui::Selectable(caption(lang, key).c_str(), selected, 0,
                                 ImGui::CalcTextSize(info_rows::tr_or_missing(lang, key)));
    };
    if (choice("explain", state.mode == GraphKind::Explain)) state.mode = GraphKind::Explain;
    ImGui::SameLine();
    if (choice("profiling", state.mode == GraphKind::Profiling)) state.mode = GraphKind::Profiling;
    vertical_separator();
    if (state.mode == GraphKind::Profiling) {
        ImGui::AlignTextToFramePadding();
        ui::text(info_rows::tr_or_missing(lang, "backend_id"));
        ImGui::SameLine();
        // DragScalar reads the bounds through untyped pointers, so they must have the exact type
        // named by ImGuiDataType_U64, as must `backend_id`.
        constexpr std::uint64_t kMin = 0;
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 8.0f);
        ImGui::DragScalar("##backend_id", ImGuiDataType_U64, &state.backend_id, 1.0f, &kMin, &kMax, "%llu");
        ImGui::SameLine();
        // The replies were polled before the strip is drawn, so a request sent here shows its mark
        // in the next frame at the earliest.
        if (ImGui::Button(caption(lang, "fetch").c_str())) send_profile_request(state, plan);
        ImGui::SameLine();
    }
    if (choice("list", state.view == GraphMode::List)) state.view = GraphMode::List;
    ImGui::SameLine();
    if (choice("graph", state.view == GraphMode::Graph)) state.view = GraphMode::Graph;
}

}  // namespace

void cache_panel_poll(CacheState& state) {
    const CacheReplies replies = poll_cache_replies(state);
    // The result says whether the totals' mark opened the row. Only then may the plans' mark
    // continue it; otherwise SameLine would attach it to whatever was drawn before.
    const bool first = reply_mark(replies.info, false);
    reply_mark(replies.plans, first);
    // With no totals mark and no plans request, a blank line holds the place of the row, so the
    // list below does not shift when a mark appears.
    if (!first && replies.plans.state == State::None) ImGui::NewLine();
}

void cache_info_rows(const CacheInfo& info, const info_rows::Language& lang) {
    info_rows::info_row_u64("total_cache_size", info.total_cache_size, lang);
    info_rows::info_row_u64("free_cache_size", info.free_cache_size, lang);
    info_rows::info_row_u64("count", info.count, lang);
    info_rows::info_row_u64("total_plan_size", info.total_plan_size, lang);
    info_rows::info_row_u64("min_plan_size", info.min_plan_size, lang);
    info_rows::info_row_u64("max_plan_size", info.max_plan_size, lang);
    info_rows::info_row_u64("mean_plan_size", info.mean_plan_size, lang);
}

void cache_panel(CacheState& state, const info_rows::Language& lang, Tree& tree) {
    // Empty from the moment a reload is sent until its totals arrive, and also after an empty
    // list, so the header is left out instead of showing zeros.
    if (state.cache_info) {
        const std::string title = fmt::format("{}###cache_info", info_rows::tr(lang.texts, "info").value_or("info"));
        if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) cache_info_rows(*state.cache_info, lang);
    }
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 3.0f));
    // The filter is a PlanInfo of which only `query_id_text` and `query` are compared, so a
    // default one lets every plan through.
    if (info_rows::clear_filters_button(lang, plan_filter_set(state.plan_filter))) state.plan_filter = PlanInfo{};
    // The table takes what the totals leave, but never less than its header
    // and a few rows: in a short panel the panel scrolls to it instead.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetTextLineHeight();
    // Two lines of header, four padded rows and the sideways scrollbar. With a 16 pixel line, 2
    // pixels of cell padding and a 14 pixel scrollbar: 32 + 4 * 20 + 14 = 126.
    const float readable = 2.0f * line + 4.0f * (line + 2.0f * style.CellPadding.y) + style.ScrollbarSize;
    const float height = std::max(ImGui::GetContentRegionAvail().y, readable);
    ui::Child area{"cached_plans_area", ImVec2(0.0f, height), false, kScrollBoth};
    if (area) cached_plans_table(state, lang, tree);
}

void cached_plans_table(CacheState& state, const info_rows::Language& lang, Tree& tree) {
    // The eleven cells of `plan_info_cells`, at indexes 0 to 10, plus the database at 11. The
    // loops below that stop at 11 rely on this split.
    constexpr int kColumns = 12;
    // Scrolls sideways itself: columns as wide as their texts outgrow the
    // area, and the header stays above the body either way.
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY |
                                       ImGuiTableFlags_ScrollX | ImGuiTableFlags_BordersInnerV |
                                       ImGuiTableFlags_SizingFixedFit;
    ui::Table table{"##cached_plans", kColumns, kFlags};
    if (!table) return;
    const float line = ImGui::GetTextLineHeight();
    // Only the caption keys are used from these cells; the texts made from the filter's own
    // numbers are ignored.
    const auto keys = plan_info_cells(state.plan_filter);
    for (int c = 0; c < kColumns; ++c) {
        // The columns share the label "##column", so the pushed index is what tells their ids
        // apart.
        ui::Id id{c};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    // A view into the state's own vector: the plans must not be replaced until the row loop has
    // ended.
    const auto rows = state.plan_rows();
    // Every plan, not only those the filter keeps.
    const auto every_row = [&](ui::RowCells& cells) {
        for (const std::shared_ptr<PlanInfo>& plan : rows) {
            const auto texts = plan_info_cells(*plan);
            for (int c = 0; c < 11; ++c) cells.text(c, texts[static_cast<std::size_t>(c)].text);
            if (const DatabaseRef db = plan_database(state, *plan))
                cells.first_line(11, db->name());
            else
                cells.text(11, plan->dbname);
        }
    };
    const ui::FitColumns fit{ui::rows_key(rows.data(), rows.size()), every_row};
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, 2.0f * line);
    for (int c = 0; c < 11; ++c) {
        ImGui::TableSetColumnIndex(c);
        ui::Id id{c};
        // Only the query id and the query can be filtered. The boxes edit the filter's strings in
        // place; the other columns pass null and get a caption alone.
        std::string* box = c == 0 ? &state.plan_filter.query_id_text : c == 10 ? &state.plan_filter.query : nullptr;
        info_rows::tr_label_edit(keys[static_cast<std::size_t>(c)].key, lang, box);
    }
    ImGui::TableSetColumnIndex(11);
    ui::cell_text(info_rows::tr_or_missing(lang, "database"));

    // After the header, so a key typed this frame already filters this frame.
    const auto kept = state.kept_rows();
    ui::first_row_after_filter_change(state.filter_changes());
    const std::shared_ptr<PlanInfo> chosen = state.selected_plan.lock();
    // Set inside the loop and acted on after it, so that choosing a plan or moving the tree cannot
    // disturb the rows being drawn.
    std::optional<std::weak_ptr<PlanInfo>> clicked;
    std::weak_ptr<database::Database> link_clicked;

    ImGuiListClipper clipper;
    // The clipper works out the visible rows from one fixed height, so each row must be given this
    // same pitch. With 10000 kept rows and room for 12, about 12 are built, while the scrollbar
    // still covers them all.
    const float pitch = ui::row_pitch(line);
    clipper.Begin(static_cast<int>(kept.size()), pitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            // Two steps: the position in the kept list gives an index into all plans. If the
            // filter keeps {2, 5}, the second row drawn is `rows[5]`.
            const std::shared_ptr<PlanInfo>& plan = rows[kept[static_cast<std::size_t>(i)]];
            ui::Id row_id{i};
            ImGui::TableNextRow(0, pitch);
            ImGui::TableSetColumnIndex(0);
            // Compared by query id, which is the key of the plan map, so at most one row is
            // highlighted.
            const bool is_chosen = chosen && chosen->query_id == plan->query_id;
            // Spans the whole row so that a click in any column counts. The overlap flag lets the
            // database link, drawn on top of it later, take its own clicks.
            if (ImGui::Selectable("##row", is_chosen,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                                  ImVec2(0.0f, line)))
                clicked = plan;
            // Puts the first cell's text on the selectable's line instead of below it; this is
            // also why the loop does not set column 0 again.
            ImGui::SameLine(0.0f, 0.0f);
            const auto cells = plan_info_cells(*plan);
            for (int c = 0; c < 11; ++c) {
                if (c > 0) ImGui::TableSetColumnIndex(c);
                ui::cell_text(cells[static_cast<std::size_t>(c)].text);
            }
            ImGui::TableSetColumnIndex(11);
            if (const DatabaseRef db = plan_database(state, *plan)) {
                if (ui::link_label(db->name())) link_clicked = db;
            } else {
                ui::cell_text(plan->dbname);
            }
        }
    }
    if (auto target = link_clicked.lock()) tree.select_node(std::weak_ptr<Node>(target));
    if (clicked) choose_plan(state, *clicked);
}

// The text shown is `state.query_text`, not `plan.query`; the plan only supplies the id. Whoever
// changes the chosen plan must keep the two in step.
void cached_plan_query_view(CacheState& state, const PlanInfo& plan) {
    ui::Child area{"cached_plan_query_area", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (!area) return;
    ui::CodeViewOptions options;
    options.dark = ui::dark_background();
    // All lines are laid out and the view's own scrollbar is off, because the surrounding child
    // does the scrolling; two nested scroll areas would compete for the wheel.
    options.rows = ui::kAllLines;
    options.own_scrollbar = false;
    ui::Font mono(ui::font(ui::TextStyle::Monospace));
    const std::string id = fmt::format("query_string_{}", plan.query_id);
    ui::show_code_view(id.c_str(), state.query_text, options);
}

void profile_node_detail(graph_view::GraphNode& node) {
    const auto* payload = node.payload_as<database::profiling::ProfilePayload>();
    // A node of the explained plan carries another payload type; nothing is drawn for it.
    if (!payload) return;
    {
        ui::Font heading(ui::font(ui::TextStyle::Heading));
        ui::text_whole_on_hover(payload->payload_title());
    }
    ui::text("");
    ui::Child area{"profile_node_fields", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (!area) return;
    // The title changes with the node but the id after "###" does not, so a header the user has
    // closed stays closed when another node is selected.
    const std::string title = fmt::format("{}###profile_node_rows", payload->payload_title());
    if (!ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    // These captions are the keys themselves, in every language.
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"relname", &payload->profile().relname},
                                     std::pair<const char*, const std::string*>{"stats", &payload->profile().stats}}) {
        if (value->empty()) continue;
        ui::text(key);
        ImGui::SameLine();
        info_rows::value_label(*value);
    }
}

void cached_plan_panel(CacheState& state, const PlanInfo& plan, const info_rows::Language& lang) {
    // Polled before the strip and the graph are drawn, so a reply that has arrived is visible in
    // this same frame.
    const PlanReplies replies = poll_plan_replies(state);
    state.plan_strip.draw("##cached_plan_strip", [&] {
        cached_plan_strip(state, plan, lang);
        reply_mark(replies.explain, true);
        reply_mark(replies.profile, true);
    });
}

void cached_plan_graph(CacheState& state, const PlanInfo& plan, const info_rows::Language& lang,
                       ui::FileDialog& dialog) {
    cached_plan_panel(state, plan, lang);
    // Taken only after the strip has run: the strip may have switched between explain and
    // profiling, and its poll may have replaced the graph's contents.
    graph_view::GraphView& graph = shown_graph(state);
    if (state.view == GraphMode::List) {
        ImGui::Dummy(ImVec2(0.0f, 3.0f));
        ImGui::Separator();
        ImGui::Dummy(ImVec2(0.0f, 3.0f));
    }
    database::plans::plans_graph_view(graph, state.view == GraphMode::Graph ? 1 : 0, dialog);
}

void show_cache_tab(CacheState& state, Tree& tree, const info_rows::Language& lang) {
    // Comes first, so plans that arrive now are already in the table below, and a choice ended by
    // a reload is seen as expired by the checks that follow.
    cache_panel_poll(state);
    const auto lower = [&] {
        // Held for the frame: a reload that drops the plan ends the lower panels next frame.
        const std::shared_ptr<PlanInfo> plan = state.selected_plan.lock();
        if (!plan) return;
        if (ui::FileDialog* dialog = state.agent ? state.agent->file_dialog : nullptr) {
            lower_panels(state, *plan, lang, *dialog);
            return;
        }
        // Tests and tools without the application: the desktop's own dialog.
        ui::GtkFileDialog fallback;
        lower_panels(state, *plan, lang, fallback);
    };
    // Until a plan is chosen nothing is drawn below the list, so the list
    // has the whole tab (in the same part, so the table keeps its widths);
    // the split opens at its own height once there is a plan to show.
    // A minimum of the whole tab holds that split where it is.
    ui::PanelShare alone{1.0f, std::numeric_limits<float>::max()};
    // Read before the table runs, so the first click on a plan opens the split in the next frame.
    // While it is false the local `alone` is passed, which leaves the height stored in
    // `state.top_panel` untouched.
    const bool chosen = !state.selected_plan.expired();
    // Below the divider the plan's control row, the graph's toolbar and a
    // few lines of the graph stay, however far the divider goes.
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a strip of 30, item spacing of 4, a toolbar of 24 and text lines of 20 pixels: 30 + 4 +
    // 24 + 8 + 80 = 146 pixels kept below the divider.
    const float lower_min = state.plan_strip.height() + style.ItemSpacing.y + shown_graph(state).toolbar_row_height() +
                            2.0f * style.ItemSpacing.y + 4.0f * ImGui::GetTextLineHeightWithSpacing();
    ui::split_panel(
        "cache_top", ui::Edge::Top, chosen ? state.top_panel : alone, [&] { cache_panel(state, lang, tree); }, lower,
        chosen ? lower_min : 0.0f);
}

}  // namespace velk::tree::instance::cache
