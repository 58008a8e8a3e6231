/*
 * Draws the space chart in a scrolling child window. Both entry points hand a layout call to one
 * shared frame, which asks for boxes in screen positions at the current scroll offset, draws them
 * one by one and then claims the chart's height. Captions are views into the nodes and chunks, so
 * layout and drawing happen within the same call.
 */
#include "tree/space/chart.h"

#include "tree/space/binary_size.h"
#include "tree/node.h"
#include "tree/space/chart_layout.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace velk::tree::space {

namespace {

constexpr float kRounding = 10.0f;
// Boxes of this width or less show no text; their caption and size are left to the tooltip.
constexpr float kTextMinWidth = 20.0f;

// A line centred in [left, right], cut with an ellipsis when it does not fit.
void centred_line(ImDrawList* list, float left, float right, float y, std::string_view text) {
    // Must stay in scope until the text is drawn, since begin and end may point into it.
    const ui::ShownLabel shown(text);
    const char* begin = shown.view().data();
    const char* end = begin + shown.view().size();
    const ImVec2 size = ImGui::CalcTextSize(begin, end);
    if (size.x <= right - left) {
        list->AddText({left + (right - left - size.x) * 0.5f, y}, ImGui::GetColorU32(ImGuiCol_Text), begin, end);
        return;
    }
    ImGui::RenderTextEllipsis(list, {left, y}, {right, y + size.y}, right, right, begin, end, &size);
}

void draw_box(const ChartBox& box, int index) {
    const float s = ImGui::GetStyle().WindowBorderSize;
    const ImVec2 cell_min{box.x, box.y};
    const ImVec2 cell_max{box.x + box.width, box.y + kRowHeight};
    ImGui::SetCursorScreenPos(cell_min);
    {
        ui::Id id{index};
        // The drawing below submits no items, so this placeholder gives the box its place in the
        // scroll extent and its hover test. It comes before the visibility check so that boxes
        // scrolled out of sight still count towards the extent.
        ImGui::Dummy({box.width, kRowHeight});
    }
    if (!ImGui::IsItemVisible()) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    {
        ui::ClipRect clip{cell_min, cell_max, true};
        // Inset by the border on every side, so a stroke of thickness s centred on this edge stays
        // inside the cell and clear of the neighbouring box.
        const ImVec2 a{cell_min.x + s, cell_min.y + s};
        const ImVec2 b{cell_max.x - s, cell_max.y - s};
        list->AddRectFilled(a, b, box_fill_colour(box.color), kRounding);
        list->AddRect(a, b, box_outline_colour(box.color), kRounding, 0, s);
        if (box.width > kTextMinWidth) {
            const float line = ImGui::GetTextLineHeight();
            const float y = cell_min.y + ImGui::GetStyle().WindowPadding.y;
            const std::string size = binary_size_text(static_cast<double>(box.total));
            const float left = cell_min.x + s;
            const float right = cell_max.x - s;
            centred_line(list, left, right, y + line, box.caption);
            centred_line(list, left, right, y + 2.0f * line, size);
        }
    }
    if (ImGui::IsItemHovered()) {
        ui::Tooltip tip;
        ui::text(box.caption);
        ui::text(binary_size_text(static_cast<double>(box.total)));
    }
}

template <class Layout>
void chart_frame(Layout&& layout) {
    ui::StyleVar pad{ImGuiStyleVar_WindowPadding, ImVec2{0, 0}};
    ui::Child area{"##space_chart", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar};
    if (!area) return;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ChartLayout chart = layout(origin.x, origin.y, width);
    for (std::size_t i = 0; i < chart.boxes.size(); ++i) draw_box(chart.boxes[i], static_cast<int>(i));
    // The scroll area's content reaches the lowest chunk row.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy({width, chart.lowest - origin.y});
}

}  // namespace

}  // namespace velk::tree::space

namespace velk::tree {

void Node::show_space_chart() { space::space_chart_ui(header_); }

}  // namespace velk::tree

namespace velk::tree::space {

void space_chart_ui(const NodeHeader& header) {
    chart_frame([&](float x, float y, float w) { return layout_node_chart(header, x, y, w); });
}

void space_chart_chunk_ui(const SpaceChunk& chunk) {
    chart_frame([&](float x, float y, float w) { return layout_chunk_chart(chunk, x, y, w); });
}

}  // namespace velk::tree::space
