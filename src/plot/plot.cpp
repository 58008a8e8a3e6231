/*
 * Draws line charts with ImGui in immediate mode, handling input and drawing in one call per plot
 * and frame. Each call first fits the view to the data, then lays out margins and legend, applies
 * clicks, wheel and drag to the view, and only then draws, so input shows in the same frame. What
 * outlasts a frame sits in the PlotContext: each plot's view under its id, and the time range
 * shared by a link group. The order matters: the pixel mapping needs the margins, which in turn
 * need the y labels.
 */
#include "plot/plot.h"

#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velk::plot {

namespace {

constexpr float kMinSize = 64.0f;
constexpr double kWheelStep = 0.9;

// Maps linearly, with no clamping. For y, callers pass the bottom edge as lo and the top as hi, so
// larger values land higher: 5 in a range of 0 to 10, between 200 and 100, gives 150.
float to_px(double v, Range r, float lo, float hi) {
    return lo + static_cast<float>((v - r.min) / r.size()) * (hi - lo);
}

// The inverse of to_px; hi must differ from lo, or this divides by zero.
double from_px(float px, Range r, float lo, float hi) {
    return r.min + static_cast<double>(px - lo) / static_cast<double>(hi - lo) * r.size();
}

Range bounds_of(std::span<const Line> lines, const std::set<std::string>& hidden, bool x) {
    // Starts inverted, so the first line sets both ends. With no visible data it stays inverted
    // and infinite, which is why follow_data checks holds_values before fitting.
    Range out{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const Line& l : lines) {
        if (!l.data || l.data->empty() || hidden.contains(std::string(l.name))) continue;
        const Range r = x ? l.data->x_bounds() : l.data->y_bounds();
        out.min = std::min(out.min, r.min);
        out.max = std::max(out.max, r.max);
    }
    return out;
}

}  // namespace

// The colour follows the line's position in the list, so hiding one line leaves the others'
// colours alone. After ten it repeats: index 12 gets the colour of index 2.
std::uint32_t line_colour(std::size_t index) {
    static constexpr std::array<std::uint32_t, 10> kPalette = {
        IM_COL32(76, 114, 176, 255), IM_COL32(221, 132, 82, 255), IM_COL32(85, 168, 104, 255),
        IM_COL32(196, 78, 82, 255),  IM_COL32(129, 114, 179, 255), IM_COL32(147, 120, 96, 255),
        IM_COL32(218, 139, 195, 255), IM_COL32(140, 140, 140, 255), IM_COL32(204, 185, 116, 255),
        IM_COL32(100, 181, 205, 255)};
    return kPalette[index % kPalette.size()];
}

void show_plot(PlotContext& context, const PlotSpec& spec, std::span<const Line> lines) {
    // Creates a default view the first time an id is seen. Plots with equal ids would share one
    // view.
    PlotViewState& view = context.views[std::string(spec.id)];
    // A view the operator has not moved follows its data; in a link group the
    // time range is the group's, fitted to every plot of it until one of them
    // is moved, and the y range stays each plot's own.
    auto follow_data = [&] {
        const Range bx = bounds_of(lines, view.hidden, true);
        const bool has_data = holds_values(bx);
        if (spec.link_group) {
            const std::uint32_t group = *spec.link_group;
            auto linked = context.linked_x.find(group);
            // Once the group is moved its stored range wins over this plot's data, so every member
            // shows the same time span.
            if (context.linked_moved.contains(group) && linked != context.linked_x.end()) {
                view.x = linked->second;
                view.fitted = true;
            } else if (has_data) {
                // Bounds are added under the current frame number, and the fit uses what the group
                // has gathered, not this plot's data alone.
                view.x = fit(context.linked_bounds[group].add(ImGui::GetFrameCount(), bx));
            } else if (linked != context.linked_x.end()) {
                view.x = linked->second;
                view.fitted = true;
            }
        } else if (has_data && !view.moved) {
            view.x = fit(bx);
        }
        // The y fit depends on this plot's own moved flag, even where x came from the group.
        if (has_data && !view.moved) {
            view.y = fit(bounds_of(lines, view.hidden, false));
            view.fitted = true;
        }
    };
    follow_data();

    ImVec2 size = ImGui::GetContentRegionAvail();
    size.x = std::max(size.x, kMinSize);
    size.y = std::max(size.y, kMinSize);
    // The button label below is the same for every plot, so the hash of the id tells them apart.
    ui::Id id{static_cast<int>(ImHashData(spec.id.data(), spec.id.size()))};
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##plot", size, ImGuiButtonFlags_MouseButtonLeft);
    // The wheel zooms here instead of scrolling the area around the plot.
    ImGui::SetItemUsingMouseWheel();
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const float line_h = ImGui::GetTextLineHeight();

    // The y labels set the left margin, so long unit texts ("1023.5 MiB")
    // are not cut; they are taken again when input moves the y range.
    const float bottom = origin.y + size.y - line_h - 6.0f;
    const float top = origin.y + 4.0f;
    std::vector<Mark> y_marks;
    auto take_y_marks = [&] {
        if (spec.y_label) {
            // Y labels stack vertically, so the room each one takes is the line height, not the
            // text width.
            LabelLayout layout{spec.y_label, [&](std::string_view) { return line_h; }};
            y_marks = labelled_ticks(view.y, bottom - top, 40.0f, false, layout);
        } else {
            y_marks.clear();
            for (double t : ticks(view.y, bottom - top, 40.0f)) y_marks.push_back({t, {}, 0.0f});
        }
    };
    take_y_marks();
    float y_label_w = 4.0f * ImGui::CalcTextSize("0").x;
    for (const Mark& m : y_marks)
        y_label_w = std::max(y_label_w, ImGui::CalcTextSize(m.label.data(), m.label.data() + m.label.size()).x);
    // The margin stops at half the width: at the minimum of 64 pixels, the plot area still keeps
    // 64 - 32 - 4 = 28.
    const float left = origin.x + std::min(y_label_w + 8.0f, size.x * 0.5f);
    const float right = origin.x + size.x - 4.0f;
    // Later steps divide by these extents. The width always passes, but a line height of 53 or
    // more leaves too little of a 64 pixel height.
    if (right <= left + 1.0f || bottom <= top + 1.0f) return;

    ImGuiIO& io = ImGui::GetIO();
    // The legend takes its clicks before the plot area does.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float swatch = line_h * 0.6f;
    float legend_w = 0;
    // Hidden lines count too, so the legend keeps its width when one is toggled.
    for (const Line& l : lines) legend_w = std::max(legend_w, ui::shown_line_width(l.name));
    legend_w += swatch + 12.0f;
    const ImVec2 legend_min{right - legend_w - 4.0f, top + 4.0f};
    bool legend_click = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ImVec2 row{legend_min.x, legend_min.y + static_cast<float>(i) * line_h};
        const ImRect rect{row, {row.x + legend_w, row.y + line_h}};
        if (hovered && row.y < bottom && rect.Contains(io.MousePos) && ImGui::IsMouseClicked(0)) {
            const std::string name(lines[i].name);
            // Toggles the line: erase returns 0 when the name was not hidden, and then it is
            // added. The fit takes notice at the next follow_data.
            if (!view.hidden.erase(name)) view.hidden.insert(name);
            legend_click = true;
        }
    }

    const Range y_before = view.y;
    bool moved = false;
    if (hovered && !legend_click) {
        if (ImGui::IsMouseDoubleClicked(0)) {
            view.moved = false;
            // The group's mark goes too, otherwise follow_data would restore the moved time range
            // instead of fitting.
            if (spec.link_group) context.linked_moved.erase(*spec.link_group);
            follow_data();
        } else if (io.MouseWheel != 0.0f) {
            // One notch up gives 0.9, two give 0.81, one down about 1.11. Both axes zoom about the
            // value under the cursor.
            const double factor = std::pow(kWheelStep, io.MouseWheel);
            view.x = zoom(view.x, from_px(io.MousePos.x, view.x, left, right), factor);
            view.y = zoom(view.y, from_px(io.MousePos.y, view.y, bottom, top), factor);
            moved = true;
        }
    }
    // Tests active rather than hovered, so a drag goes on when the cursor leaves the plot.
    if (active && !legend_click && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
        view.x = pan(view.x, io.MouseDelta.x, right - left);
        // Screen y grows downwards while values grow upwards, hence the sign.
        view.y = pan(view.y, -io.MouseDelta.y, bottom - top);
        moved = true;
    }
    if (moved) {
        view.moved = view.fitted = true;
        if (spec.link_group) context.linked_moved.insert(*spec.link_group);
    }
    // Publishes the range for the group's other plots. The fitted check keeps a plot that never
    // had a range from spreading its default one.
    if (spec.link_group && view.fitted) context.linked_x[*spec.link_group] = view.x;
    // Only the marks are taken again; the left margin stays for this frame, since the input was
    // already mapped with it.
    if (!(view.y == y_before)) take_y_marks();

    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Border);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    list->AddRect({left, top}, {right, bottom}, grid);
    // Time labels are wide: the marks keep a label's width apart.
    float x_spacing = 160.0f;
    if (spec.x_label) {
        const std::string sample = spec.x_label(view.x.min);
        // The label of the range's start stands for the others: 150 pixels wide gives a spacing of
        // 174, while 120 stays at 160.
        x_spacing = std::max(x_spacing, ImGui::CalcTextSize(sample.data(), sample.data() + sample.size()).x + 24.0f);
    }
    std::vector<Mark> x_marks;
    if (spec.x_label) {
        // The limits are offsets from the left edge, as is each mark's start. With origin.x 100,
        // left 150 and a width of 400 they are -50 and 350, so labels may reach under the y
        // margin.
        const LabelLayout layout{spec.x_label,
                                 [](std::string_view l) { return ImGui::CalcTextSize(l.data(), l.data() + l.size()).x; },
                                 origin.x - left, origin.x + size.x - left, 24.0f};
        x_marks = labelled_ticks(view.x, right - left, x_spacing, true, layout);
    } else {
        for (double t : ticks(view.x, right - left, x_spacing, true)) x_marks.push_back({t, {}, 0.0f});
    }
    for (const Mark& m : x_marks) {
        const float px = to_px(m.at, view.x, left, right);
        list->AddLine({px, top}, {px, bottom}, grid);
        if (!m.label.empty())
            list->AddText({left + m.start, bottom + 2.0f}, text, m.label.data(), m.label.data() + m.label.size());
    }
    for (const auto& [t, label, start] : y_marks) {
        const float py = to_px(t, view.y, bottom, top);
        list->AddLine({left, py}, {right, py}, grid);
        const float w = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
        // Right-aligned 4 pixels before the axis, but never starting left of the widget.
        list->AddText({std::max(origin.x, left - w - 4.0f), py - line_h * 0.5f}, text, label.data(),
                      label.data() + label.size());
    }

    // Lines: about two samples per pixel column, clipped to the plot area.
    std::string_view near_name;
    // These defaults serve the tooltip when no sample is near: the cursor's own values and an
    // empty name.
    double near_x = from_px(io.MousePos.x, view.x, left, right);
    double near_y = from_px(io.MousePos.y, view.y, bottom, top);
    // The search radius in pixels, which shrinks to the best distance so far; on a tie the earlier
    // line keeps its place.
    float near_dist = 8.0f;
    {
        ui::ClipRect clip{{left, top}, {right, bottom}, true};
        std::vector<std::pair<double, double>> samples;
        std::vector<ImVec2> path;
        int shown = 0;
        for (const Line& l : lines)
            if (l.data && !l.data->empty() && !view.hidden.contains(std::string(l.name))) ++shown;
        // The number of visible lines and the backend's vertex offset support both go in, because
        // 16-bit indices without offsets reach only 65536 vertices.
        const int columns = sample_columns(right - left, shown,
                                           (io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) != 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (!l.data || l.data->empty() || view.hidden.contains(std::string(l.name))) continue;
            l.data->decimate(view.x, columns, samples);
            path.clear();
            for (const auto& [x, y] : samples) {
                const ImVec2 p{to_px(x, view.x, left, right), to_px(y, view.y, bottom, top)};
                path.push_back(p);
                if (hovered) {
                    // Distance is to the samples drawn, not to the segments between them.
                    const float d = std::hypot(p.x - io.MousePos.x, p.y - io.MousePos.y);
                    if (d < near_dist) near_dist = d, near_name = l.name, near_x = x, near_y = y;
                }
            }
            // A single sample draws nothing, though the tooltip can still find it.
            if (path.size() >= 2)
                list->AddPolyline(path.data(), static_cast<int>(path.size()), line_colour(i), 0, 1.0f);
        }
    }

    // The legend over the lines, hidden lines dimmed; rows past the plot's
    // bottom are cut rather than drawn over what lies below it.
    {
        ui::ClipRect legend_clip{{left, top}, {right, bottom}, true};
        list->AddRectFilled(legend_min, {legend_min.x + legend_w, legend_min.y + line_h * static_cast<float>(lines.size())},
                            ImGui::GetColorU32(ImGuiCol_PopupBg, 0.8f));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool shown = !view.hidden.contains(std::string(lines[i].name));
            const ImVec2 row{legend_min.x + 4.0f, legend_min.y + static_cast<float>(i) * line_h};
            const ImU32 colour = shown ? line_colour(i) : ImGui::GetColorU32(ImGuiCol_TextDisabled);
            list->AddRectFilled({row.x, row.y + (line_h - swatch) * 0.5f}, {row.x + swatch, row.y + (line_h + swatch) * 0.5f},
                                colour);
            const ui::ShownLabel name(lines[i].name);
            list->AddText({row.x + swatch + 4.0f, row.y}, shown ? text : ImGui::GetColorU32(ImGuiCol_TextDisabled),
                          name.view().data(), name.view().data() + name.view().size());
        }
    }

    // The button also covers the margins, so the cursor must be inside the plot area itself. The
    // hover callback has to accept an empty name.
    if (hovered && spec.hover && io.MousePos.x >= left && io.MousePos.x <= right && io.MousePos.y >= top &&
        io.MousePos.y <= bottom) {
        ui::Tooltip tip;
        ui::text(spec.hover(near_name, near_x, near_y));
    }
}

}  // namespace velk::plot
