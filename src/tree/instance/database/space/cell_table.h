#pragma once
// The cell texts of a read-only list, formatted once when a reply decodes,
// and the widest cell of each column, measured once per reply (and again
// only when the font size changes). Frames then draw only the visible rows,
// yet every column starts as wide as its widest cell. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::space {

class CellTable {
public:
    explicit CellTable(std::size_t columns = 1) : columns_(columns ? columns : 1) {}

    // Forgets every cell; the widths are measured again for the next rows.
    void clear();
    void reserve(std::size_t rows);
    // Appends one cell; rows fill left to right, `columns` cells each.
    void add(std::string_view cell);

    std::size_t columns() const { return columns_; }
    std::size_t rows() const { return ends_.size() / columns_; }
    std::string_view cell(std::size_t row, std::size_t column) const;
    // Whether any cell holds a line break ("\n" or "\r"): one scan of all
    // the text, cheaper than one per cell.
    bool any_line_break() const;

    // Changes whenever the cells do: a table tells a new reply by it, as the
    // cells may reuse their storage.
    std::uint64_t version() const { return version_; }

    // The widest cell of each column at `font_size`, or nothing when they
    // were measured at another size (or not yet).
    const std::vector<float>* widths(float font_size) const;
    void set_widths(float font_size, std::vector<float> widths);

private:
    std::size_t columns_;
    std::string text_;                // every cell, one after another
    std::vector<std::uint32_t> ends_; // where each cell ends in `text_`
    std::vector<float> widths_;
    float measured_at_ = 0.0f;
    std::uint64_t version_ = 0;
};

// A byte count that an estimate may push below zero: "-" and the size text
// of its magnitude ("-416 KiB").
std::string signed_size_text(std::int64_t bytes);

}  // namespace velk::tree::instance::database::space
