#pragma once
// The arithmetic behind the time-series plot: axis ranges and their pan,
// zoom and fit, grid ticks, and a min/max summary of a line so a frame draws
// about two points per pixel column whatever the number of samples. Plain
// C++, no drawing; any thread, but each object belongs to one.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::plot {

struct Range {
    double min = 0.0;
    double max = 1.0;
    double size() const { return max - min; }
    bool operator==(const Range&) const = default;
};

// The range that holds nothing; `unite` with it gives the other range.
inline constexpr Range kNoRange{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
// True when the range holds at least one value.
inline bool holds_values(Range r) { return r.min <= r.max; }
// The smallest range holding both.
Range unite(Range a, Range b);

// The data bounds of the plots of one link group, gathered frame by frame:
// while the operator has not moved the group's time range, every plot of it
// fits its x axis to what all of them hold. A plot drawn early in a frame
// sees the later ones through the previous frame's bounds.
class GroupBounds {
public:
    // Adds one plot's bounds in frame `frame`; the union of this frame's
    // bounds so far and the previous frame's.
    Range add(int frame, Range bounds);

private:
    int frame_ = -2;
    Range current_ = kNoRange, previous_ = kNoRange;
};

// The samples of one line in ascending x, with a pyramid of min/max blocks
// built once when the samples change.
class LineSummary {
public:
    LineSummary() = default;
    // `points` must be sorted by x; unsorted input is sorted here.
    explicit LineSummary(std::vector<std::pair<double, double>> points);

    std::span<const std::pair<double, double>> points() const { return points_; }
    bool empty() const { return points_.empty(); }
    // The bounds of all samples (min == max for one sample).
    Range x_bounds() const;
    Range y_bounds() const;

    // The samples to draw between `x` (plus one sample on each side, so the
    // line reaches the edges) for `columns` pixel columns: every sample when
    // they are few, else for each block of samples its first, lowest,
    // highest and last one in x order.
    void decimate(Range x, int columns, std::vector<std::pair<double, double>>& out) const;

private:
    struct Block {
        double y_min, y_max;
        std::uint32_t at_min, at_max;  // indices of the extreme samples
    };
    std::vector<std::pair<double, double>> points_;
    std::vector<std::vector<Block>> levels_;  // level k: blocks of 2^(k+1) samples
};

// The pixel columns each of `lines` shown lines is decimated for: one per
// column of a plot `width` pixels wide. ImGui's draw lists index vertices in
// 16 bits and the packaged library aborts past that unless the renderer
// splits them (`renderer_splits`, its vertex offsets); without that, all the
// lines of a plot share one budget of samples instead.
int sample_columns(float width, int lines, bool renderer_splits);

// Moves `range` by `pixels` of an axis `length` pixels long (positive moves
// the view towards smaller values, as a drag to the right does on x).
Range pan(Range range, float pixels, float length);
// Zooms around `at` by `factor` (below 1 zooms in).
Range zoom(Range range, double at, double factor);
// The range around the bounds with a small margin; a degenerate range gets
// room around its one value.
Range fit(Range bounds);

// Grid marks: about one every `spacing` pixels, at round values (1, 2 or 5
// times a power of ten). Time axes pass `time` to round to whole seconds,
// minutes, hours or days of the local clock instead.
std::vector<double> ticks(Range range, float length, float spacing, bool time = false);

// A grid mark with its label; `start` is where the label begins along the
// axis, in pixels from the axis' start.
struct Mark {
    double at = 0.0;
    std::string label;
    float start = 0.0f;
};

// How an axis' labels are laid: `extent` gives what a label takes along the
// axis (its width on x, its height on y), labels are centred on their marks
// but kept within [`low`, `high`] pixels of the axis, and two of them stay
// `gap` pixels apart.
struct LabelLayout {
    std::function<std::string(double)> label;
    std::function<float(std::string_view)> extent;
    float low = -std::numeric_limits<float>::infinity();
    float high = std::numeric_limits<float>::infinity();
    float gap = 4.0f;
};

// The marks of `ticks`, spaced wider where needed so that no two labels run
// into each other and no label repeats (a formatter that rounds, as "9.8k"
// does for 9750 and 9800, would otherwise write one text twice). Pixels run
// from `range.min` at 0 to `range.max` at `length`.
std::vector<Mark> labelled_ticks(Range range, float length, float spacing, bool time, const LabelLayout& layout);

}  // namespace velk::plot
