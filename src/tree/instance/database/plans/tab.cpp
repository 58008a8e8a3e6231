/*
 * Draws the plans tab anew each frame from PlansState and writes clicks and edits straight back
 * into it. show_plans_tab splits the tab in two: the form and history above, the plan views below.
 * The form's Explain row sends the request and polls its reply, while the lower half shows the
 * documents and graph held in the state. The side panels are nested closures, each drawing its own
 * panel and handing the remaining space to the next. What the form offers as heat metrics is read
 * once at the start of the frame and passed down.
 */
#include "tree/instance/database/plans/tab.h"

#include "info_rows/info_rows.h"
#include "info_rows/value_text.h"
#include "tree/instance/database/plans/graph.h"
#include "tree/instance/database/plans/heat_view.h"
#include "tree/instance/database/plans/history.h"
#include "tree/instance/database/plans/labels.h"
#include "tree/instance/database/plans/request.h"
#include "tree/instance/database/plans/rows.h"
#include "ui/buttons.h"
#include "ui/code_view.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace velk::tree::instance::database::plans {

namespace {

// ImGui windows scroll vertically unless told otherwise, so this one flag gives both directions.
constexpr ImGuiWindowFlags kScrollBoth = ImGuiWindowFlags_HorizontalScrollbar;

// A caption with a fixed ID, so the widget keeps its state in both languages.
std::string caption(const info_rows::Language& lang, const char* key) {
    // ImGui does not draw the text from ## on. The key there keeps two widgets apart when their
    // translations happen to be the same.
    return fmt::format("{}##{}", info_rows::tr_or_missing(lang, key), key);
}

void i64_row(std::string_view key, std::int64_t value) {
    info_rows::info_row_str(key, fmt::format("{}", value), plan_field_labels());
}

// A chosen node without a PlanPayload counts as none. db_plan_node_detail draws nothing for such a
// node, so this test keeps an empty side panel from opening.
bool graph_has_chosen_node(graph_view::GraphView& graph) {
    const auto node = graph.selection.lock();
    return node && node->payload_as<PlanPayload>() != nullptr;
}

}  // namespace

void explain_analyze_options(ExplainForm& form, const info_rows::Language& lang) {
    // One row of checkboxes plus the height of a scrollbar: when the panel is too narrow and the
    // sideways scrollbar appears, it does not cover the boxes.
    ui::Child row{"explain_options", ImVec2(0.0f, ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ScrollbarSize),
                  false, kScrollBoth};
    const auto box = [&](const char* key, bool& value) {
        ImGui::Checkbox(caption(lang, key).c_str(), &value);
        ImGui::SameLine();
    };
    box("costs", form.costs);
    box("verbose", form.verbose);
    box("summary", form.summary);
    box("explain_settings", form.explain_settings);
    box("analyze", form.analyze);
    // Greys everything drawn until the end of the function, so the boxes that depend on Analyze
    // must stay below this line. A click on Analyze counts in the same frame, and the greyed
    // switches keep their values.
    ui::Disabled greyed(!form.analyze);
    box("buffers", form.buffers);
    box("wal", form.wal);
    ImGui::Checkbox(caption(lang, "timing").c_str(), &form.timing);
}

// The poll runs in every frame the form is drawn, not only after a click, since this is where the
// tab takes the reply. The button comes first, so a request sent now is already seen by the poll
// below it.
void explain_request(const info_rows::Language& lang, PlansState& state) {
    if (ImGui::Button(caption(lang, "explain").c_str())) send_explain(state);
    const agent::ViewReply reply = poll_explain(state);
    using State = agent::ViewReply::State;
    ui::RequestMark mark = ui::RequestMark::None;
    switch (reply.state) {
        case State::Pending: mark = ui::RequestMark::Pending; break;
        case State::Failed:
        case State::DecodeFailed: mark = ui::RequestMark::Failed; break;
        case State::HttpFailed: mark = ui::RequestMark::HttpFailed; break;
        default: break;
    }
    // Leaves before SameLine, which would otherwise pull the next widget up beside the button.
    if (mark == ui::RequestMark::None) return;
    ImGui::SameLine();
    // The view points into reply.body, which lives until the end of this function.
    if (reply.body)
        ui::request_mark(mark, reply.name, reply.detail, std::string_view(*reply.body));
    else
        ui::request_mark(mark, reply.name, reply.detail);
}

void new_plan_request_form(PlansState& state, const info_rows::Language& lang) {
    explain_analyze_options(state.form, lang);
    {
        const float row = ImGui::GetFrameHeightWithSpacing();
        // Keeps one row free below the editor for the Explain button, but never gives the editor
        // less than two text lines. With 300 px left and a row of 23 the editor gets 277; with 40
        // px left and text lines of 17 it gets 34 rather than 17, and the button moves further
        // down.
        const float height = std::max(ImGui::GetContentRegionAvail().y - row, 2.0f * ImGui::GetTextLineHeightWithSpacing());
        ui::Child area{"new_plan_request_area", ImVec2(0.0f, height), false, kScrollBoth};
        ui::CodeViewOptions options;
        options.dark = ui::dark_background();
        options.editable = true;
        options.line_numbers = true;
        options.min_rows = 2;
        // The surrounding child scrolls instead, so there are not two scrollbars for one text.
        options.own_scrollbar = false;
        // Declared inside the block so that the monospace font is gone again before the Explain
        // row is drawn.
        ui::Font mono(ui::font(ui::TextStyle::Monospace));
        ui::show_code_editor("new_plan_request", state.form.sql_query, state.editor, options);
    }
    explain_request(lang, state);
}

// The first closure fills the side panel at the named edge, the second the space that is left; the
// other split_panel calls here follow the same order.
void plans_tab(PlansState& state, const info_rows::Language& lang, ui::FileDialog& dialog) {
    ui::split_panel(
        "plans_form", ui::Edge::Right, state.form_panel, [&] { new_plan_request_form(state, lang); },
        [&] { plan_history_load(state, lang, dialog); });
}

void plans_subtabs(std::uint8_t& view_mode, bool& show_summary, bool& show_heat, const info_rows::Language& lang,
                   std::span<const HeatMetric> offered) {
    if (ui::toggle_button(caption(lang, "summary").c_str(), show_summary)) show_summary = !show_summary;
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    // Without an offered metric the toggle and its separator are left out, but show_heat keeps its
    // value. plan_views_area therefore tests both before it opens the heat panel.
    if (!offered.empty()) {
        if (ui::toggle_button(caption(lang, "heat").c_str(), show_heat)) show_heat = !show_heat;
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
    }
    if (ImGui::RadioButton(caption(lang, "list").c_str(), view_mode == 0)) view_mode = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton(caption(lang, "graph").c_str(), view_mode == 1)) view_mode = 1;
}

// Only 1 means the graph; every other value falls through to the list. The toolbar and the graph
// are drawn straight into the current window, while the list gets a child of its own to scroll in.
void plans_graph_view(graph_view::GraphView& graph, std::uint8_t view_mode, ui::FileDialog& dialog) {
    if (view_mode == 1) {
        graph.toolbar_row(dialog);
        graph.show();
        return;
    }
    ui::Child area{"plan_list", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (area) graph.show_list();
}

void db_plan_node_detail(graph_view::GraphNode& node) {
    auto* payload = node.payload_as<PlanPayload>();
    if (!payload) return;
    {
        // The heading font ends with this block, and the title stays outside the scrolling child,
        // so it remains in view while the rows move.
        ui::Font heading(ui::font(ui::TextStyle::Heading));
        ui::text_whole_on_hover(payload->payload_title());
    }
    ui::text("");
    ui::Child area{"plan_node_fields", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (area) draw_plan_rows(payload->rows());
}

// The closures are built from the inside out: plan, node detail, heat, summary. They are drawn the
// other way round, so the summary lies outermost on the left, the heat panel beside it, and the
// detail panel takes its width from what those two leave.
void plan_views_area(PlansState& state, const info_rows::Language& lang, std::span<const HeatMetric> offered,
                     ui::FileDialog& dialog) {
    plans_subtabs(state.view_mode, state.show_summary, state.show_heat, lang, offered);
    ImGui::Separator();

    const auto central = [&] { plans_graph_view(state.plan_graph, state.view_mode, dialog); };
    const auto with_detail = [&] {
        // The graph keeps its window when a node is chosen or let go.
        const bool chosen = graph_has_chosen_node(state.plan_graph);
        // The detail panel may take at most half of the width. With 600 px left, half is 300 and a
        // size of 200 stays. With 150 px left, half is 75, and both the minimum and the size
        // become 75. The minimum is worked out anew each time and returns to 96 in a wider window;
        // the size stays at its reduced value.
        const float half = ImGui::GetContentRegionAvail().x * 0.5f;
        if (chosen) {
            state.detail_panel.min = std::min(96.0f, half);
            state.detail_panel.size = std::min(state.detail_panel.size, half);
        }
        ui::split_panel(
            chosen, "plan_node_detail", ui::Edge::Right, state.detail_panel,
            [&] {
                // The selection is a weak reference, so it is locked again here, and the lock
                // keeps the node alive while its details are drawn.
                if (auto node = state.plan_graph.selection.lock()) db_plan_node_detail(*node);
            },
            central, half);
    };
    const auto with_heat = [&] {
        ui::split_panel(
            state.show_heat && !offered.empty(), "plan_heat", ui::Edge::Left, state.heat_panel,
            [&] { plan_heat_view(state, offered, lang); }, with_detail);
    };
    // The test for an empty list also guards front(), which needs at least one document. Only the
    // first document is summarised.
    ui::split_panel(
        state.show_summary && !state.documents.empty(), "plan_summary", ui::Edge::Left, state.summary_panel,
        [&] { plan_summary_view(state.documents.front()); }, with_heat);
}

void show_plans_tab(PlansState& state, const info_rows::Language& lang, ui::FileDialog& dialog) {
    // Read before the form is drawn, so a switch clicked in this frame changes the offered metrics
    // in the next one. They follow the form as it stands now, not the form kept with the selected
    // history entry.
    const std::vector<HeatMetric> offered = offered_heat_metrics(state.form);
    // Below the divider the views row and the graph's toolbar keep their
    // lines and the graph a few of its own, however far the divider goes.
    const ImGuiStyle& style = ImGui::GetStyle();
    // With a frame row of 23, a toolbar of 23, an item spacing of 4 and text lines of 17 this
    // gives 23 + 23 + 8 + 68 = 122 px.
    const float views_min = ImGui::GetFrameHeightWithSpacing() + state.plan_graph.toolbar_row_height() +
                            2.0f * style.ItemSpacing.y + 4.0f * ImGui::GetTextLineHeightWithSpacing();
    ui::split_panel(
        "plans_top", ui::Edge::Top, state.top_panel, [&] { plans_tab(state, lang, dialog); },
        [&] { plan_views_area(state, lang, offered, dialog); }, views_min);
}

// A counter the server did not report gives no row, while a reported zero is shown as 0.
void plan_summary_buffers(const PlanBuffers& b) {
    const auto row = [](std::string_view key, const std::optional<std::int64_t>& v) {
        if (v) i64_row(key, *v);
    };
    row("shared_hit_blocks", b.shared_hit_blocks);
    row("shared_read_blocks", b.shared_read_blocks);
    row("shared_dirtied_blocks", b.shared_dirtied_blocks);
    row("shared_written_blocks", b.shared_written_blocks);
    row("local_hit_blocks", b.local_hit_blocks);
    row("local_read_blocks", b.local_read_blocks);
    row("local_dirtied_blocks", b.local_dirtied_blocks);
    row("local_written_blocks", b.local_written_blocks);
    row("temp_read_blocks", b.temp_read_blocks);
    row("temp_written_blocks", b.temp_written_blocks);
}

void plan_summary_triggers(const ExplainTrigger& t) {
    const info_rows::Language& labels = plan_field_labels();
    info_rows::info_row_str("trigger_name", t.trigger_name, labels);
    if (t.relation) info_rows::info_row_str("relation", *t.relation, labels);
    if (t.time) info_rows::info_row_f64("time", *t.time, labels);
    if (t.calls) i64_row("calls", *t.calls);
}

void plan_summary_trigger_list(std::span<const ExplainTrigger> triggers) {
    // Every section has the same empty title and so the same ID: they share
    // one open state, and opening one opens them all.
    for (const ExplainTrigger& trigger : triggers)
        if (ImGui::CollapsingHeader("##trigger", ImGuiTreeNodeFlags_DefaultOpen)) plan_summary_triggers(trigger);
}

// The two settings are shown even when empty; the other facts appear only when present. The
// presence tests stand before CollapsingHeader in each condition, so a missing section does not
// leave an empty header behind.
void plan_summary_view(const Explain& d) {
    ui::Child area{"plan_summary", ImVec2(0.0f, 0.0f), false, kScrollBoth};
    if (!area) return;
    const info_rows::Language& labels = plan_field_labels();
    info_rows::info_row_str("temp_buffers", d.settings.temp_buffers, labels);
    info_rows::info_row_str("work_mem", d.settings.work_mem, labels);
    if (d.query_identifier) i64_row("query_identifier", *d.query_identifier);
    if (d.execution_time) info_rows::info_row_f64("execution_time", *d.execution_time, labels);
    if (d.planning_time) info_rows::info_row_f64("planning_time", *d.planning_time, labels);
    if (d.planning && ImGui::CollapsingHeader(info_rows::tr_or_missing(labels, "planning"), ImGuiTreeNodeFlags_DefaultOpen))
        plan_summary_buffers(*d.planning);
    if (!d.triggers.empty() &&
        ImGui::CollapsingHeader(info_rows::tr_or_missing(labels, "triggers"), ImGuiTreeNodeFlags_DefaultOpen))
        plan_summary_trigger_list(d.triggers);
}

}  // namespace velk::tree::instance::database::plans
