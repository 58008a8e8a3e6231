#pragma once
// One row of a schema object's dependencies ("obj-depend-list"), and the
// filterable table the object's panel shows them in. The panel keeps one
// more `Dependency` beside its rows as the table's filter state.
#include "info_rows/filter_table.h"
#include "info_rows/language.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velk::tree::instance::database::schemas {

struct Dependency {
    std::string deptype_name;
    std::string obj_name;
    std::string obj_type;
    std::uint64_t oid = 0;
    std::string ref_obj_name;
    std::optional<std::string> ref_obj_subname;
};

using DependencyCells = std::array<info_rows::Cell, 6>;

// (text, key) in column order: deptype_name, obj_name, obj_type, oid in
// decimal, ref_obj_name, ref_obj_subname (empty when absent). Used for data
// rows and for the filter record alike.
DependencyCells dependency_row_cells(const Dependency& record);

// True when every column's filter text is contained in the row's cell text,
// both in full Unicode lower case; the oid column counts only while the
// filter's oid is not 0. The first column that fails rejects the row.
bool dependency_row_matches(const Dependency& row, const Dependency& filter);

// Any of the four filter texts not empty, the subname filter present, or
// the oid filter not 0.
bool any_dependency_filter_set(const Dependency& filter);
// Back to the start state: texts empty, subname absent, oid 0.
void clear_dependency_filter(Dependency& filter);

// The "Clear Filters" button and the table for the panel's rows and filter
// state. `cache` lives beside them; call its `invalidate` when the rows are
// replaced in place.
void show_filter_table(std::span<const Dependency> rows, Dependency& filter, info_rows::FilterTableCache& cache,
                       const info_rows::Language& lang);

}  // namespace velk::tree::instance::database::schemas
