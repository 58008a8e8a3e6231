/*
 * Stores a table's cells as one run of text plus the offset where each cell ends, so a cell needs
 * no string of its own. Cells must be added row by row, since position alone decides their row and
 * column.
 */
#include "tree/instance/database/space/cell_table.h"

#include "tree/space/binary_size.h"

namespace velk::tree::instance::database::space {

void CellTable::clear() {
    text_.clear();
    ends_.clear();
    ++version_;
}

void CellTable::reserve(std::size_t rows) { ends_.reserve(rows * columns_); }

void CellTable::add(std::string_view cell) {
    text_.append(cell);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    ++version_;
}

std::string_view CellTable::cell(std::size_t row, std::size_t column) const {
    const std::size_t at = row * columns_ + column;
    if (at >= ends_.size()) return {};
    // With two columns and cells "ab", "", "c" the ends are 2, 2, 3: cell (1, 0) is index 2 and
    // spans 2 to 3, "c".
    const std::uint32_t begin = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(text_).substr(begin, ends_[at] - begin);
}

std::string signed_size_text(std::int64_t bytes) {
    if (bytes >= 0) return tree::space::binary_size_text(static_cast<double>(bytes));
    // Converted before negating, because the lowest 64-bit value has no positive counterpart as an
    // integer.
    return "-" + tree::space::binary_size_text(-static_cast<double>(bytes));
}

}  // namespace velk::tree::instance::database::space
