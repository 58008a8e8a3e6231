#include "plot/plot_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <set>

namespace velk::plot {

namespace {

// The local zone's offset from UTC at instant `x` (seconds since the epoch);
// 0 where the zone cannot say (far outside any calendar).
double local_offset(double x) {
    if (!(std::abs(x) < 1e15)) return 0;
    const std::time_t t = static_cast<std::time_t>(x);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<double>(local.tm_gmtoff);
}

}  // namespace

LineSummary::LineSummary(std::vector<std::pair<double, double>> points) : points_(std::move(points)) {
    if (!std::is_sorted(points_.begin(), points_.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; }))
        std::stable_sort(points_.begin(), points_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    // Level 0 pairs the samples; each further level pairs the blocks below.
    std::vector<Block> level;
    for (std::size_t i = 0; i < points_.size(); i += 2) {
        Block b{points_[i].second, points_[i].second, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)};
        if (i + 1 < points_.size()) {
            const double y = points_[i + 1].second;
            if (y < b.y_min) b = {y, b.y_max, static_cast<std::uint32_t>(i + 1), b.at_max};
            if (y > b.y_max) b = {b.y_min, y, b.at_min, static_cast<std::uint32_t>(i + 1)};
        }
        level.push_back(b);
    }
    while (level.size() > 1) {
        levels_.push_back(level);
        std::vector<Block> up;
        up.reserve(level.size() / 2 + 1);
        for (std::size_t i = 0; i < level.size(); i += 2) {
            Block b = level[i];
            if (i + 1 < level.size()) {
                const Block& c = level[i + 1];
                if (c.y_min < b.y_min) b.y_min = c.y_min, b.at_min = c.at_min;
                if (c.y_max > b.y_max) b.y_max = c.y_max, b.at_max = c.at_max;
            }
            up.push_back(b);
        }
        level = std::move(up);
    }
    if (!level.empty()) levels_.push_back(std::move(level));
}

Range LineSummary::x_bounds() const {
    if (points_.empty()) return {};
    return {points_.front().first, points_.back().first};
}

Range LineSummary::y_bounds() const {
    if (points_.empty()) return {};
    const Block& top = levels_.back().front();
    return {top.y_min, top.y_max};
}

void LineSummary::decimate(Range x, int columns, std::vector<std::pair<double, double>>& out) const {
    out.clear();
    if (points_.empty()) return;
    auto lower = std::lower_bound(points_.begin(), points_.end(), x.min,
                                  [](const auto& p, double v) { return p.first < v; });
    auto upper = std::upper_bound(points_.begin(), points_.end(), x.max,
                                  [](double v, const auto& p) { return v < p.first; });
    std::size_t first = static_cast<std::size_t>(lower - points_.begin());
    std::size_t last = static_cast<std::size_t>(upper - points_.begin());  // one past
    if (first > 0) --first;
    if (last < points_.size()) ++last;
    const std::size_t count = last - first;
    // About two samples a column: the first level whose blocks number at
    // most one per column, each giving its lowest and highest sample.
    const std::size_t budget = static_cast<std::size_t>(std::max(columns, 1));
    if (count <= budget * 2) {
        out.assign(points_.begin() + static_cast<std::ptrdiff_t>(first),
                   points_.begin() + static_cast<std::ptrdiff_t>(last));
        return;
    }
    // The level whose blocks hold about count / budget samples each.
    std::size_t level = 0;
    while (level + 1 < levels_.size() && count / (std::size_t{2} << level) > budget) ++level;
    const std::size_t span = std::size_t{2} << level;
    const std::vector<Block>& blocks = levels_[level];
    out.push_back(points_[first]);
    for (std::size_t b = first / span; b * span < last && b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        const std::uint32_t a = std::min(block.at_min, block.at_max);
        const std::uint32_t z = std::max(block.at_min, block.at_max);
        out.push_back(points_[a]);
        if (z != a) out.push_back(points_[z]);
    }
    out.push_back(points_[last - 1]);
}

Range unite(Range a, Range b) { return {std::min(a.min, b.min), std::max(a.max, b.max)}; }

Range GroupBounds::add(int frame, Range bounds) {
    if (frame != frame_) {
        // A group not drawn in the frame before keeps nothing of it.
        previous_ = frame == frame_ + 1 ? current_ : kNoRange;
        current_ = kNoRange;
        frame_ = frame;
    }
    current_ = unite(current_, bounds);
    return unite(current_, previous_);
}

int sample_columns(float width, int lines, bool renderer_splits) {
    constexpr int kSharedSamples = 12000;  // a few vertices each, well under 65536
    int columns = width >= 1.0f ? static_cast<int>(std::min(width, 1e6f)) : 1;
    if (!renderer_splits) columns = std::min(columns, kSharedSamples / 2 / std::max(lines, 1));
    return std::max(columns, 1);
}

Range pan(Range range, float pixels, float length) {
    if (length <= 0) return range;
    const double shift = -static_cast<double>(pixels) / length * range.size();
    return {range.min + shift, range.max + shift};
}

Range zoom(Range range, double at, double factor) {
    if (!(factor > 0) || !std::isfinite(at)) return range;
    Range out{at - (at - range.min) * factor, at + (range.max - at) * factor};
    // Keep a usable span: doubles lose all resolution below this.
    if (!(out.size() > std::abs(at) * 1e-12 + 1e-300)) return range;
    // Nor past what a double holds: the axis would lose its numbers.
    if (!std::isfinite(out.min) || !std::isfinite(out.max) || !std::isfinite(out.size())) return range;
    return out;
}

Range fit(Range bounds) {
    if (!std::isfinite(bounds.min) || !std::isfinite(bounds.max)) return {};
    if (bounds.max <= bounds.min) {
        const double pad = bounds.min == 0 ? 1.0 : std::abs(bounds.min) * 0.1;
        return {bounds.min - pad, bounds.min + pad};
    }
    const double pad = bounds.size() * 0.05;
    return {bounds.min - pad, bounds.max + pad};
}

std::vector<double> ticks(Range range, float length, float spacing, bool time) {
    std::vector<double> out;
    if (!(range.size() > 0) || length <= 0 || spacing <= 0 || !std::isfinite(range.size())) return out;
    const double raw = range.size() * spacing / length;
    // The step is kept as `mult / div` so that decimal marks come out as the
    // nearest double of their decimal text (3 / 10 is 0.3, where 3 * 0.1 is
    // 0.30000000000000004 and would be labelled so).
    double mult = 0, div = 1;
    if (time) {
        static constexpr std::array<double, 16> kSteps = {1,    2,    5,     10,    15,    30,    60,     120,
                                                          300,  600,  1800,  3600,  7200,  21600, 43200,  86400};
        for (double s : kSteps)
            if (s >= raw) {
                mult = s;
                break;
            }
        if (mult == 0) mult = std::ceil(raw / 86400.0) * 86400.0;
    } else {
        const double exponent = std::floor(std::log10(raw));
        for (double m : {1.0, 2.0, 5.0, 10.0})
            if (m * std::pow(10.0, exponent) >= raw) {
                mult = exponent >= 0 ? m * std::pow(10.0, exponent) : m;
                div = exponent >= 0 ? 1.0 : std::pow(10.0, -exponent);
                break;
            }
    }
    const double step = mult / div;
    if (!(step > 0) || !std::isfinite(step)) return out;
    // Time marks fall on whole hours and midnights of the local clock, not
    // of UTC: counted in the local time of the range's start, each mark is
    // then moved by the offset in force at it, so after a clock change the
    // marks still read 00:00 and 12:00.
    const double shift = time ? local_offset(range.min) : 0.0;
    double n = std::ceil((range.min + shift) / step);
    for (int k = 0; k < 1000; ++k, ++n) {
        double v = n * mult / div;
        if (time) v -= local_offset(v - shift);
        if (v > range.max) break;
        if (v >= range.min && (out.empty() || v > out.back())) out.push_back(v);
    }
    return out;
}

std::vector<Mark> labelled_ticks(Range range, float length, float spacing, bool time, const LabelLayout& layout) {
    std::vector<Mark> marks;
    if (!layout.label || !layout.extent) return marks;
    const auto place = [&](double at, std::string label) {
        const float w = layout.extent(label);
        const float centre = static_cast<float>((at - range.min) / range.size()) * length;
        const float start = std::clamp(centre - w * 0.5f, layout.low, std::max(layout.low, layout.high - w));
        return Mark{at, std::move(label), start};
    };
    // A mark without a label (a time far outside any calendar) keeps its
    // grid line and stands in nobody's way.
    const auto fits = [&](const std::vector<Mark>& ms) {
        std::set<std::string_view> seen;
        const Mark* before = nullptr;
        for (const Mark& m : ms) {
            if (m.label.empty()) continue;
            if (!seen.insert(m.label).second) return false;
            if (before && before->start + layout.extent(before->label) + layout.gap > m.start) return false;
            before = &m;
        }
        return true;
    };
    // Each retry asks for a little more than the step that failed, so the
    // next coarser round step comes; a bounded number of them.
    for (int attempt = 0; attempt < 64 && spacing > 0 && std::isfinite(spacing); ++attempt) {
        const std::vector<double> at = ticks(range, length, spacing, time);
        marks.clear();
        for (double t : at) marks.push_back(place(t, layout.label(t)));
        if (fits(marks)) return marks;
        if (at.size() < 2) break;
        const float step_px = static_cast<float>((at[1] - at[0]) / range.size()) * length;
        spacing = std::max(spacing * 1.01f, step_px * 1.01f);
    }
    // A formatter that cannot tell the values apart at any step: keep the
    // first of each text and only labels clear of the one kept before.
    std::vector<Mark> kept;
    std::set<std::string> seen;
    for (Mark& m : marks) {
        if (m.label.empty() || seen.contains(m.label)) continue;
        if (!kept.empty() && kept.back().start + layout.extent(kept.back().label) + layout.gap > m.start) continue;
        seen.insert(m.label);
        kept.push_back(std::move(m));
    }
    return kept;
}

}  // namespace velk::plot
