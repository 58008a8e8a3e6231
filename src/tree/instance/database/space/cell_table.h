#pragma once
// The cell texts of a read-only list, formatted once when a reply decodes.
// Frames then draw only the visible rows; the table's fit measures every
// cell once per reply (by `version`). GUI thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::space {

class CellTable {
public:
    explicit CellTable(std::size_t columns = 1) : columns_(columns ? columns : 1) {}

    // Forgets every cell.
    void clear();
    void reserve(std::size_t rows);
    // Appends one cell; rows fill left to right, `columns` cells each.
    void add(std::string_view cell);

    std::size_t columns() const { return columns_; }
    std::size_t rows() const { return ends_.size() / columns_; }
    std::string_view cell(std::size_t row, std::size_t column) const;

    // Changes whenever the cells do: a table tells a new reply by it, as the
    // cells may reuse their storage.
    std::uint64_t version() const { return version_; }

private:
    std::size_t columns_;
    std::string text_;                // every cell, one after another
    std::vector<std::uint32_t> ends_; // where each cell ends in `text_`
    std::uint64_t version_ = 0;
};

// A byte count that an estimate may push below zero: "-" and the size text
// of its magnitude ("-416 KiB").
std::string signed_size_text(std::int64_t bytes);

}  // namespace velk::tree::instance::database::space
