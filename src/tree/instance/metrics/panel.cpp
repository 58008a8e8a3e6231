/*
 * Draws the metrics tab anew each frame and picks up replies to its requests while drawing.
 * show_metrics_tab lays out the top row, then a split panel with the metric tree on the left and
 * one of three views beside it: the configuration table, the summary plots or the picked metric.
 * Everything works on one MetricsPanel: the tree sets the selection and the view flags, the
 * toggles add or remove charts, and the plots read those charts. Changes to the tree or the charts
 * wait until the walk or the plot that reads them is done.
 */
#include "tree/instance/metrics/panel.h"

#include "info_rows/info_rows.h"
#include "tree/instance/metrics/formatters.h"
#include "tree/instance/metrics/requests.h"
#include "tree/node_panel/scroll_area.h"
#include "ui/buttons.h"
#include "ui/date_picker.h"
#include "ui/fit_table.h"
#include "ui/labels.h"
#include "ui/panels.h"
#include "ui/request_mark.h"
#include "ui/scope.h"
#include "ui/shown_text.h"
#include "ui/text_input.h"
#include "ui/view_reply_mark.h"
#include "ui/whole_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>

#include <string>
#include <vector>

namespace velk::tree::instance {

namespace metrics {

namespace {

using info_rows::tr_or_missing;

// Dear ImGui hashes only the part from "###" on, so "Fetch###fetch" keeps its ID when the language
// changes the visible text. The id must be unique within the current ID scope.
std::string caption(const info_rows::Language& lang, std::string_view key, std::string_view id) {
    std::string out = tr_or_missing(lang, key);
    out += "###";
    out += id;
    return out;
}

// A selectable drawn with any text: the text never reaches the ID.
// A label wider than the space left is cut with an ellipsis, never wrapped.
bool text_selectable(std::string_view text, bool selected, ImU32 colour) {
    // Taken before the selectable moves the cursor: the text is painted here afterwards, over the
    // highlight.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::ShownLabel shown(text);
    const char* begin = shown.view().data();
    const char* end = begin + shown.view().size();
    const ImVec2 size = ImGui::CalcTextSize(begin, end);
    // At least 1, because Selectable takes a width of 0 as "fill the row". A text 300 wide with
    // 180 left gets 180 and an ellipsis; one 90 wide gets 90, so only the text itself is
    // clickable.
    const float width = std::max(1.0f, std::min(size.x, ImGui::GetContentRegionAvail().x));
    // The ID is the same for every entry, so the caller has to push one of its own around each
    // call.
    const bool clicked = ImGui::Selectable("##entry", selected, 0, ImVec2(width, 0));
    const float clip_x = at.x + width;
    ui::StyleColor text_colour{ImGuiCol_Text, colour};
    ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(clip_x, at.y + size.y), clip_x, clip_x, begin,
                              end, &size);
    // The half pixel keeps rounding from counting as a cut. Drawing the text adds no item, so the
    // selectable is still the last item here.
    ui::whole_text_on_hover(text, shown.is_cut() || size.x > width + 0.5f || ui::cut_by_clip(at.x, width));
    return clicked;
}

}  // namespace

void show_metrics_panel(MetricsPanel& panel, const info_rows::Language& lang) {
    ui::date_picker("date_from", panel.range.from.date);
    ImGui::SameLine();
    ui::TimePicker::show(panel.range.from);
    ImGui::SameLine();
    ui::date_picker("date_to", panel.range.to.date);
    ImGui::SameLine();
    ui::TimePicker::show(panel.range.to);
    ImGui::SameLine();
    // Comes after both pickers, so a range edited in this frame is already in the panel when the
    // fetch starts.
    if (ImGui::Button(caption(lang, "fetch", "fetch").c_str())) fetch(panel);
    ImGui::SameLine();
    if (ui::toggle_button(caption(lang, "show_summary", "show_summary").c_str(), panel.show_summary))
        panel.show_summary = !panel.show_summary;
    // Tested after the toggle, so the clear button appears or goes in the same frame as the click.
    if (panel.show_summary) {
        ImGui::SameLine();
        if (ImGui::Button(caption(lang, "clear", "clear").c_str())) clear_charts(panel);
    }
    // Each request on its own: a failed list or chart never holds back the
    // replies of the others.
    ui::view_reply_mark(poll_list(panel));
    for (auto& [key, chart] : panel.charts) {
        // A chart with neither a request under way nor an error has nothing to poll or to mark.
        if (!chart.request && !chart.error) continue;
        ui::Id id{&chart};
        ui::view_reply_mark(poll_chart(chart));
    }
}

void show_metrics_side_panel(MetricsPanel& panel, const info_rows::Language& lang) {
    if (ui::toggle_button(caption(lang, "m_config", "m_config").c_str(), panel.show_config))
        panel.show_config = !panel.show_config;
    // Cleared before the input is drawn, so the field and the row check below both see the empty
    // filter in this frame.
    if (info_rows::clear_filters_button(lang, !panel.filter.empty())) panel.filter.clear();
    ImGui::SameLine();
    ui::input_text("##metrics_filter", panel.filter);

    // The flattened rows are kept between frames and rebuilt only for a new tree or another
    // filter. They point into metric_tree, so whoever replaces the tree must step tree_generation,
    // and this check must stay ahead of the loop that follows those pointers.
    if (panel.rows_generation != panel.tree_generation || panel.rows_filter != panel.filter) {
        panel.tree_rows = flatten_tree(panel.metric_tree, panel.filter);
        panel.rows_generation = panel.tree_generation;
        panel.rows_filter = panel.filter;
    }

    node_panel::ScrollArea scroll{"metric_tree"};
    // Null once the entry is gone, and then no row is marked. Rows are compared by metric name
    // rather than by pointer, so the mark survives a reloaded tree as long as the old entry lives.
    const std::shared_ptr<MetricEntry> selected = panel.selected_metric.lock();
    const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 strong = ui::strong_text_colour();
    const float indent = ImGui::GetStyle().IndentSpacing;
    MetricGroup* toggled = nullptr;
    std::shared_ptr<MetricEntry> picked;
    // Only the rows in view are drawn. The clipper works from one common row height, so an entry
    // must never wrap onto a second line.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(panel.tree_rows.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const TreeRow& row = panel.tree_rows[static_cast<std::size_t>(i)];
            MetricGroup& node = *row.group;
            ui::Id id{&node};
            // Set by hand, because a parent row scrolled out of view is not drawn and could not
            // indent its children. With a spacing of 21, a row at depth 2 starts 42 further right.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent * static_cast<float>(row.depth));
            if (node.metric) {
                const MetricEntry& m = *node.metric;
                const bool is_selected = selected && selected->metric_name == m.metric_name;
                bool clicked;
                if (has_chart(panel.charts, m.metric_name)) {
                    std::string text = info_rows::icon("chart");
                    text += ' ';
                    text += m.label;
                    clicked = text_selectable(text, is_selected, strong);
                } else {
                    clicked = text_selectable(m.label, is_selected, plain);
                }
                if (clicked) picked = node.metric;
                continue;
            }
            // node.open is the truth and is forced on the header each frame, so a header that
            // comes back different can only mean a click.
            ImGui::SetNextItemOpen(node.open, ImGuiCond_Always);
            // The children are rows of their own in the flat list, so the header must not open a
            // nested level.
            ui::TreeNode header{&node, ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_SpanAvailWidth,
                                node.name.c_str()};
            if (static_cast<bool>(header) != node.open) toggled = &node;
        }
    }
    // After the rows, so nothing changes the list while it is walked.
    if (toggled) {
        toggled->open = !toggled->open;
        // Stands for no generation: the comparison at the top fails in the next frame and the rows
        // are flattened again with the new open state.
        panel.rows_generation = ~std::uint64_t{0};
    }
    // Both flags go off because the configuration and the summary take precedence over the picked
    // metric in show_metrics_tab; left on, they would hide it.
    if (picked) {
        panel.selected_metric = picked;
        panel.show_summary = false;
        panel.show_config = false;
    }
}

void show_metrics_config(MetricsPanel& panel, const info_rows::Language& lang) {
    const agent::ViewReply reply = poll_config(panel);
    using State = agent::ViewReply::State;
    // With no reply, or with a decoded one, the table is drawn without a mark. A failure that left
    // no request in config_request shows its mark and the table below it.
    if (reply.state != State::None && reply.state != State::Decoded) {
        ui::view_reply_mark(reply, false);
        // A failure of the transport or of HTTP hides the table until the
        // next request.
        if (reply.state == State::Failed && panel.config_request) return;
    }
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable |
                                       ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    ui::Table table{"metrics_config", 4, kFlags};
    if (!table) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    // The order has to match the cells written below: the name, then glob, dbid and pid. The
    // table's column count is this array's size.
    static constexpr std::array<const char*, 4> kCaptions{"m_group_name", "m_glob", "m_dbid", "m_pid"};
    for (int c = 0; c < static_cast<int>(kCaptions.size()); ++c) {
        // All columns share one label, so the index is what tells their IDs apart.
        ui::Id id{c};
        ImGui::TableSetupColumn("##column", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    }
    const ui::FitColumns fit{ui::rows_key(panel.config_rows.data(), panel.config_rows.size())};
    // Captions as cell texts, not the toolkit's header widget: that one
    // counts the whole cell as its need, so a column widened for a longer
    // caption would never narrow again for a shorter one.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (int c = 0; c < static_cast<int>(kCaptions.size()); ++c) {
        ImGui::TableSetColumnIndex(c);
        ui::cell_text(tr_or_missing(lang, kCaptions[static_cast<std::size_t>(c)]));
    }
    const char* ok = info_rows::icon("ok");
    for (const MetricsConfig& row : panel.config_rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::cell_text(row.group_name);
        // The column advances for a false flag too, which leaves its cell empty. With only dbid
        // set, the mark lands in the third column.
        for (const bool flag : {row.glob, row.dbid, row.pid}) {
            ImGui::TableNextColumn();
            if (flag) ui::text(ok);
        }
    }
}

void metric_chart_heading(const MetricEntry& metric) {
    ui::coloured_label(metric.label, ui::strong_text_colour());
    ImGui::SameLine();
    std::string unit = "(";
    unit += unit_title(metric.unit);
    unit += ')';
    ui::text(unit);
}

// Draws one toggle per extension. A click on an unselected one sends its request here, after the
// loop; a click on a selected one only returns its key, because the caller still has to draw the
// plot from these charts.
std::optional<ChartKey> metrics_chart_section(MetricsPanel& panel, const std::shared_ptr<MetricEntry>& metric,
                                              const info_rows::Language& lang) {
    ui::text(tr_or_missing(lang, "show_in_summary"));
    std::optional<ChartKey> unmark;
    std::optional<std::string> request;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    // The row wraps: a toggle that would pass the right edge starts the next
    // line, so every extension of a metric stays readable and clickable.
    const float right_edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const auto toggle = [&](int index, const std::string& text, const std::string& ext) {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float width = ui::shown_line_width(text);
        // Measures from the item drawn last, which is the caption for the first toggle. With that
        // item ending at 500, a spacing of 8 and an edge at 600, a toggle 90 wide stays on the
        // line (598) and one 95 wide wraps (603).
        if (ImGui::GetItemRectMax().x + spacing + width <= right_edge) ImGui::SameLine();
        ui::Id id{index};
        ChartKey key{metric->metric_name, ext};
        const bool on = panel.charts.contains(key);
        if (!text_selectable(text, on, colour)) return;
        if (on)
            unmark = std::move(key);
        else
            request = ext;
    };
    // A metric without extensions gets a single toggle showing its own name, and its chart is
    // keyed by an empty extension.
    if (metric->name_ext_list.empty()) {
        toggle(0, metric->metric_name, std::string());
    } else {
        for (std::size_t i = 0; i < metric->name_ext_list.size(); ++i)
            toggle(static_cast<int>(i), metric->name_ext_list[i], metric->name_ext_list[i]);
    }
    if (request) request_metrics_data(panel, metric, *request);
    return unmark;
}

// Plots the charts of one group. The lines point into `charts`, so the map must stay unchanged
// until show_plot returns.
void plot_show(plot::PlotContext& context, const SummaryGroup& group, const Charts& charts, std::uint32_t link_group) {
    std::vector<plot::Line> lines;
    lines.reserve(group.items.size());
    for (const ChartKey& item : group.items) {
        const auto it = charts.find(item);
        // A pair without a chart, or whose samples are not there yet, adds no line. The plot is
        // shown even when no line is left.
        if (it == charts.end() || it->second.points.empty()) continue;
        lines.push_back(plot::Line{it->second.label, &it->second.line});
    }
    const MetricUnit unit = group.unit;
    plot::PlotSpec spec;
    spec.id = group.name;
    spec.link_group = link_group;
    spec.x_label = [](double x) { return time_axis_formatter(x); };
    spec.y_label = [unit](double y) { return value_axis_formatter(unit, y); };
    spec.hover = [](std::string_view name, double x, double y) { return hover_label_formatter(name, x, y); };
    plot::show_plot(context, spec, lines);
}

void summary_plot_panel(plot::PlotContext& context, const SummaryGroup& group, const Charts& charts,
                        std::uint32_t link_group) {
    const std::string id = group.name + "_panel";
    // A third of the height left below the cursor, but never under 240: 900 left gives 300, 600
    // left gives 240.
    const float height = std::max(240.0f, ImGui::GetContentRegionAvail().y / 3.0f);
    ui::Child body{ImGui::GetID(id.c_str()), {0, height}, false};
    plot_show(context, group, charts, link_group);
}

void time_series_plot(MetricsPanel& panel, const std::shared_ptr<MetricEntry>& metric,
                      const info_rows::Language& lang, std::uint32_t link_group) {
    std::optional<ChartKey> unmark;
    {
        node_panel::ScrollArea scroll{"metric_chart"};
        metric_chart_heading(*metric);
        ui::text(metric->comment);
        unmark = metrics_chart_section(panel, metric, lang);
        ImGui::NewLine();
        SummaryGroup own;
        own.name = metric->metric_name;
        own.unit = metric->unit;
        // Only a metric without extensions is charted under the empty one; for the others this key
        // finds no chart and plot_show passes over it.
        own.items.emplace_back(metric->metric_name, std::string());
        for (const std::string& ext : metric->name_ext_list) own.items.emplace_back(metric->metric_name, ext);
        // A chart still waiting for samples counts too, so the empty plot appears right after the
        // click.
        bool any = false;
        for (const ChartKey& item : own.items) any = any || panel.charts.contains(item);
        if (any) plot_show(panel.plots, own, panel.charts, link_group);
    }
    // Runs once the plot is drawn and the scroll area closed, since the plot's lines point into
    // the chart being removed.
    if (unmark) remove_pair(panel, *unmark);
}

namespace {

void show_summary_view(MetricsPanel& panel, std::uint32_t link_group) {
    node_panel::ScrollArea scroll{"metrics_summary"};
    for (const auto& [unit, group] : panel.summary) {
        if (group.items.empty()) continue;
        // Copied into a string because a string_view does not promise the terminating null that
        // the header needs.
        const std::string title(unit_title(unit));
        if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
            summary_plot_panel(panel.plots, group, panel.charts, link_group);
    }
}

}  // namespace

}  // namespace metrics

void show_metrics_tab(MetricsPanel& panel, const info_rows::Language& lang) {
    // One link group for every plot of the tab: the area it is drawn in.
    const std::uint32_t link_group = ImGui::GetID("metrics_plots");
    {
        ui::Group row;
        ImGui::AlignTextToFramePadding();
        metrics::show_metrics_panel(panel, lang);
    }
    ui::split_panel(
        "metrics_side", ui::Edge::Left, panel.side, [&] { metrics::show_metrics_side_panel(panel, lang); },
        [&] {
            // The order is the precedence: configuration, then summary, then the picked metric.
            // With none of them, or once the picked entry is gone, the area stays empty.
            if (panel.show_config) {
                metrics::show_metrics_config(panel, lang);
            } else if (panel.show_summary) {
                metrics::show_summary_view(panel, link_group);
            } else if (const std::shared_ptr<metrics::MetricEntry> metric = panel.selected_metric.lock()) {
                // Held for the frame: a toggle may drop the last chart of it.
                metrics::time_series_plot(panel, metric, lang, link_group);
            }
        });
}

}  // namespace velk::tree::instance
