#pragma once
// The console's time-series plot: lines over a shared x axis, a legend at the
// top right whose entries hide and show their line, drag to pan, the wheel to
// zoom, a double click to fit, grid labels from the caller's formatters, a
// hover text at the pointer, and x ranges kept in step across the plots of one
// link group. View state lives in a `PlotContext` that the caller owns (one
// per panel), keyed by plot id; GUI thread only.
#include "plot/plot_model.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace velk::plot {

struct PlotViewState {
    Range x, y;
    bool fitted = false;  // fitted once to its data, or moved by the operator
    // Panned or zoomed by the operator: until then (and again after a double
    // click) the view follows its data as lines arrive, change or hide.
    bool moved = false;
    std::set<std::string> hidden;
};

struct PlotContext {
    std::map<std::string, PlotViewState> views;
    std::map<std::uint32_t, Range> linked_x;
    // Link groups whose time range the operator moved; the others fit it to
    // the data of all their plots.
    std::set<std::uint32_t> linked_moved;
    std::map<std::uint32_t, GroupBounds> linked_bounds;
};

struct Line {
    std::string_view name;
    const LineSummary* data = nullptr;
};

struct PlotSpec {
    std::string_view id;
    std::optional<std::uint32_t> link_group;
    std::function<std::string(double)> x_label;
    std::function<std::string(double)> y_label;
    // Line name (empty when no line is near), x and y under the pointer.
    std::function<std::string(std::string_view, double, double)> hover;
};

// The automatic colour of the n-th line added (IM_COL32 order).
std::uint32_t line_colour(std::size_t index);

// Draws the plot in the space left in the current window, at least 64 by 64.
void show_plot(PlotContext& context, const PlotSpec& spec, std::span<const Line> lines);

}  // namespace velk::plot
