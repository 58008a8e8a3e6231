/*
 * Draws an object's dependencies as a table of six columns with filter boxes. The filter is a
 * Dependency record too: the boxes write into its texts, and a row is kept when each set member
 * matches the same member of the row. show_filter_table bundles the functions for cells, matching,
 * boxes and clearing into one table source for the generic filter table, which does the drawing
 * with the caller's cache.
 */
#include "tree/instance/database/schemas/dependency.h"

#include "text/contains.h"

#include <fmt/format.h>

namespace velk::tree::instance::database::schemas {

// The order of the cells fixes the columns, and the box array in show_filter_table follows it. A
// missing subname shows as an empty cell.
DependencyCells dependency_row_cells(const Dependency& d) {
    return {{
        {d.deptype_name, "deptype_name"},
        {d.obj_name, "obj_name"},
        {d.obj_type, "obj_type"},
        {fmt::format("{}", d.oid), "oid"},
        {d.ref_obj_name, "ref_obj_name"},
        {d.ref_obj_subname.value_or(std::string()), "ref_obj_subname"},
    }};
}

// Unlike the filter of the profiled queries, this one ignores case.
bool dependency_row_matches(const Dependency& row, const Dependency& filter) {
    const auto matches = [](std::string_view cell, std::string_view needle) {
        return needle.empty() || text::contains_ignore_case(cell, needle);
    };
    if (!matches(row.deptype_name, filter.deptype_name)) return false;
    if (!matches(row.obj_name, filter.obj_name)) return false;
    if (!matches(row.obj_type, filter.obj_type)) return false;
    // An oid of 0 in the filter means no filter. Others are compared as decimal text, so 12 keeps
    // a row with oid 4127.
    if (filter.oid != 0 && !matches(fmt::format("{}", row.oid), fmt::format("{}", filter.oid))) return false;
    if (!matches(row.ref_obj_name, filter.ref_obj_name)) return false;
    // A missing subname counts as empty text: such a row passes when no subname is asked for and
    // fails against a non-empty one. The views avoid copying the strings for each row.
    const std::string_view sub = row.ref_obj_subname ? std::string_view(*row.ref_obj_subname) : std::string_view();
    const std::string_view sub_filter =
        filter.ref_obj_subname ? std::string_view(*filter.ref_obj_subname) : std::string_view();
    return matches(sub, sub_filter);
}

bool any_dependency_filter_set(const Dependency& f) {
    return !f.deptype_name.empty() || !f.obj_name.empty() || !f.obj_type.empty() || !f.ref_obj_name.empty() ||
           f.ref_obj_subname.has_value() || f.oid != 0;
}

void clear_dependency_filter(Dependency& f) { f = Dependency{}; }

void show_filter_table(std::span<const Dependency> rows, Dependency& filter, info_rows::FilterTableCache& cache,
                       const info_rows::Language& lang) {
    using Table = info_rows::RecordFilterTable<Dependency, 6>;
    // The functions depend on nothing from the call, so one constant table serves every frame; the
    // lambda can be stored in it because it captures nothing.
    static constexpr Table::Functions kFunctions{
        dependency_row_cells,
        dependency_row_matches,
        [](Dependency& f) -> std::array<std::string*, 6> {
            // No box edits the oid; the subname has one only while present.
            return {&f.deptype_name, &f.obj_name, &f.obj_type, nullptr, &f.ref_obj_name,
                    f.ref_obj_subname ? &*f.ref_obj_subname : nullptr};
        },
        any_dependency_filter_set,
        clear_dependency_filter,
    };
    // `rows` is only a span, so the caller's records have to stay alive and in place until the
    // table is drawn.
    Table source(rows, filter, kFunctions);
    info_rows::show_filter_table(source, cache, lang, info_rows::FilterTableArea::own_height);
}

}  // namespace velk::tree::instance::database::schemas
