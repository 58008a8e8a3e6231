#pragma once
// A table whose columns each have a filter box in the header, with one
// "Clear Filters" button above it for all filters. Generic over the rows:
// a panel hands its rows and filter state through `FilterTableSource` (or
// the `RecordFilterTable` adapter below) and keeps a `FilterTableCache`
// beside them, so the kept rows are found again only when the filter or the
// rows changed, never every frame. GUI thread only.
#include "info_rows/language.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiTable;

namespace velk::info_rows {

// One cell: its text and the key of its column's caption.
struct Cell {
    std::string text;
    std::string_view key;
};

class FilterTableSource {
public:
    virtual ~FilterTableSource() = default;

    virtual std::size_t row_count() const = 0;
    // One column per cell of the filter record, with its caption key.
    virtual std::size_t column_count() const = 0;
    virtual std::string_view column_key(std::size_t column) const = 0;
    // The filter record's cell texts, in column order; a change in them is
    // what makes the cache look for the kept rows again.
    virtual void filter_cells(std::vector<std::string>& out) const = 0;
    // The editable filter text of a column, or nullptr when it has no box.
    virtual std::string* filter_box(std::size_t column) = 0;
    virtual bool any_filter_set() const = 0;
    virtual void clear_filters() = 0;
    virtual bool row_matches(std::size_t row) const = 0;
    virtual void row_cells(std::size_t row, std::vector<std::string>& out) const = 0;
    // Where the rows live (their first element); a new list shows up as a
    // new address or count. Owners that refill a list in place call
    // `FilterTableCache::invalidate` as well.
    virtual const void* rows_address() const = 0;

    // Choosable rows: a click anywhere in a row (the cells take no click of
    // their own) picks it, reported once the whole table is drawn.
    virtual bool rows_selectable() const { return false; }
    virtual bool row_selected(std::size_t /*row*/) const { return false; }
    virtual void row_clicked(std::size_t /*row*/) {}
    // Runs while the label of a cell is hovered, e.g. to show its full
    // content in a tooltip.
    virtual void cell_hovered(std::size_t /*row*/, std::size_t /*column*/) {}
};

// The kept rows of one table and what they were found for. Owned by the
// panel beside its rows and filter state.
class FilterTableCache {
public:
    // Forget the kept rows, e.g. when a new reply replaced the rows in place.
    void invalidate() { valid_ = false; }

    // Brings the kept rows up to date with `source`; true when they were rebuilt.
    bool refresh(const FilterTableSource& source);
    std::span<const std::uint32_t> kept() const { return kept_; }
    // How often the filter changed over the same rows: a list under it
    // shows its rows from the first after each change (a new reply keeps
    // the view where it was).
    std::uint64_t filter_changes() const { return filter_changes_; }
    // Where the table puts one drawn row's cell texts: kept across frames,
    // so a settled frame allocates nothing per row.
    std::vector<std::string>& row_texts() { return row_texts_; }

private:
    bool valid_ = false;
    std::uint64_t filter_changes_ = 0;
    const void* rows_ = nullptr;
    std::size_t row_count_ = 0;
    std::vector<std::string> filter_;
    std::vector<std::string> scratch_;
    std::vector<std::uint32_t> kept_;
    std::vector<std::string> row_texts_;
};

// Where the table takes its room from. Either way it scrolls both ways, so
// columns as wide as their texts stay whole in a narrow panel.
enum class FilterTableArea {
    // The space left in the window.
    fill,
    // A height of its own, from its rows, for a table inside a panel that
    // scrolls: the space left there may be a sliver of the first page.
    own_height,
};

// Draws the button and the table. The button's clearing happens before the
// table is drawn, and typing in a box shows in the body of the same frame.
void show_filter_table(FilterTableSource& source, FilterTableCache& cache, const Language& lang,
                       FilterTableArea area = FilterTableArea::fill);

// The height of the header `show_filter_table` draws for the table
// `str_id` (in the current ID scope): its captions over their filter boxes.
float filter_table_header_height(const char* str_id);
// The same for such a header of the table `last` as last drawn (none
// before its first frame).
float filter_table_header_height(const ImGuiTable* last);

// The common shape: the filter state is one more record of the row type,
// whose cells line up with the row's cells by position.
template <class Record, std::size_t N>
class RecordFilterTable final : public FilterTableSource {
public:
    using Cells = std::array<Cell, N>;
    struct Functions {
        Cells (*cells)(const Record&);
        bool (*matches)(const Record& row, const Record& filter);
        std::array<std::string*, N> (*boxes)(Record& filter);
        bool (*any_set)(const Record& filter);
        void (*clear)(Record& filter);
    };

    RecordFilterTable(std::span<const Record> rows, Record& filter, const Functions& fns)
        : rows_(rows), filter_(filter), fns_(fns), keys_(fns.cells(filter)) {}

    std::size_t row_count() const override { return rows_.size(); }
    std::size_t column_count() const override { return N; }
    std::string_view column_key(std::size_t column) const override { return keys_[column].key; }
    void filter_cells(std::vector<std::string>& out) const override {
        out.clear();
        for (Cell& c : fns_.cells(filter_)) out.push_back(std::move(c.text));
    }
    std::string* filter_box(std::size_t column) override { return fns_.boxes(filter_)[column]; }
    bool any_filter_set() const override { return fns_.any_set(filter_); }
    void clear_filters() override { fns_.clear(filter_); }
    bool row_matches(std::size_t row) const override { return fns_.matches(rows_[row], filter_); }
    void row_cells(std::size_t row, std::vector<std::string>& out) const override {
        out.clear();
        for (Cell& c : fns_.cells(rows_[row])) out.push_back(std::move(c.text));
    }
    const void* rows_address() const override { return rows_.data(); }

private:
    std::span<const Record> rows_;
    Record& filter_;
    Functions fns_;
    Cells keys_;
};

}  // namespace velk::info_rows
