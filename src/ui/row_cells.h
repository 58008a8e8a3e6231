#pragma once
// What a fit over every row of a list measures: each cell of each row, as
// the drawing helper named draws it, counted for the width it asks of its
// column (a long text only the fit's share, see `fit_width`). `FitColumns`
// makes one in a frame that fits new rows and hands it to its caller's walk
// over them; it lives inside that table, on the GUI thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velk::ui {

class RowCells {
public:
    // The columns it counts, from the left: as many as a fit's masks name.
    static constexpr int kMaxColumns = 64;

    // `columns` of the current table, in its current font.
    explicit RowCells(int columns);
    RowCells(const RowCells&) = delete;
    RowCells& operator=(const RowCells&) = delete;

    // A cell drawn with `cell_text`.
    void text(int column, std::string_view text);
    // A label one line high of `text`'s first line, ending in the cut mark
    // when more follows, asking for the share as a cell does: `link_label`
    // and the child tables' links.
    void first_line(int column, std::string_view text);
    // An item of its own width, such as a field around its text.
    void width(int column, float width);

    // The widest each column asked for.
    std::span<const float> widest() const { return std::span(widest_).first(static_cast<std::size_t>(columns_)); }

private:
    // Whether `shown` (with the cut mark after it when `cut`) may ask more
    // than `widest`. Most cells of a long list ask no more than one already
    // counted; an upper bound of their width, summed from each byte's
    // widest glyph, turns them away without laying them out.
    bool may_be_wider(std::string_view shown, bool cut, float widest) const;

    int columns_ = 0;
    std::array<float, kMaxColumns> widest_{};
    // Per byte, in 1/64 of a point, no less than any glyph it can start; a
    // line break counts more than any line, so a text holding one is always
    // measured (its lines join with blanks, each measured on its own).
    std::array<std::uint32_t, 256> byte_bound_{};
    float widest_byte_ = 0.0f;  // the largest of them, in points
    float mark_ = 0.0f;         // the cut mark's width
};

}  // namespace velk::ui
