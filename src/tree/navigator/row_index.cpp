#include "tree/navigator/row_index.h"

#include <cmath>

namespace velk::tree::navigator {

bool RowIndex::refresh(const NodeList& list, const Node* current) {
    const std::uint64_t changes = OpenFlag::changes();
    const NodeId current_id = current ? current->id() : NodeId{};
    if (built_ && data_ == list.data() && size_ == list.size() && open_changes_ == changes && current_ == current &&
        current_id_ == current_id)
        return false;
    unplain.clear();
    pollable.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Node& child = *list[i];
        if (child.header().opened || (current && child.contains(current_id))) unplain.push_back(i);
        if (child.has_tree_poll()) pollable.push_back(i);
    }
    data_ = list.data();
    size_ = list.size();
    open_changes_ = changes;
    current_ = current;
    current_id_ = current_id;
    built_ = true;
    return true;
}

namespace {

// One line exactly as ImGui's ItemSize ends it.
float next_line(float y, float line_height, float spacing) {
    return static_cast<float>(static_cast<int>(y + line_height + spacing));
}

// The smallest m in 0..8 with both lengths multiples of 2^-m, else -1. Below
// 2^(24-m) every sum of an integral y and them is exact in float.
int fraction_bits(float line_height, float spacing) {
    for (int m = 0; m <= 8; ++m) {
        const float a = std::ldexp(line_height, m), b = std::ldexp(spacing, m);
        if (a == std::floor(a) && b == std::floor(b)) return m;
    }
    return -1;
}

}  // namespace

float rows_end_y(float y, std::size_t rows, float line_height, float spacing) {
    if (rows == 0) return y;
    // The first line makes y integral; the closed form below needs that.
    y = next_line(y, line_height, spacing);
    --rows;
    const int m = fraction_bits(line_height, spacing);
    const double c = static_cast<double>(line_height) + static_cast<double>(spacing);
    if (m < 0 || !(c > 0.0)) {
        for (; rows > 0; --rows) y = next_line(y, line_height, spacing);
        return y;
    }
    const double low = std::floor(c);
    const bool fractional = low != c;
    const double high = fractional ? low + 1.0 : c;
    // Inside (-limit, limit) a line's sums are exact, with room for one line.
    const double limit = std::ldexp(1.0, 24 - m) - 2.0 * (c + 2.0);
    while (rows > 0) {
        const double at = y;
        if (!(at > -limit && at < limit)) {
            y = next_line(y, line_height, spacing);
            --rows;
            continue;
        }
        // Lines that start below -c end truncated upwards: `high` each.
        std::size_t neg = 0;
        if (fractional && at < -c) {
            const double n = std::ceil((-c - at) / high);
            neg = n < static_cast<double>(rows) ? static_cast<std::size_t>(n) : rows;
        }
        // As many of the lines as stay inside the exact range.
        std::size_t take = rows;
        const double end = at + static_cast<double>(neg) * high + static_cast<double>(rows - neg) * low;
        if (end >= limit) {
            const double room = (limit - at) / high;
            take = room > 0.0 ? static_cast<std::size_t>(room) : 0;
            if (take == 0) {
                y = next_line(y, line_height, spacing);
                --rows;
                continue;
            }
        }
        const std::size_t take_neg = neg < take ? neg : take;
        y = static_cast<float>(at + static_cast<double>(take_neg) * high + static_cast<double>(take - take_neg) * low);
        rows -= take;
    }
    return y;
}

}  // namespace velk::tree::navigator
