/*
 * Turns a plan node into rows of key and value, then draws them. The shared member list expands to
 * one `add` call per member in declared order, and the member's type selects the overload that
 * formats it. Absent values leave no row, so the list holds only what the node reported.
 */
#include "tree/instance/database/plans/rows.h"

#include "info_rows/info_rows.h"
#include "info_rows/value_text.h"
#include "tree/instance/database/plans/labels.h"

#include <fmt/format.h>

namespace velk::tree::instance::database::plans {

namespace {

// Adds no row; the overload exists because the expansion also calls `add` for `node_type`.
void add(std::vector<PlanRow>& rows, std::string_view key, const PlanNodeType&) { (void)rows, (void)key; }

void add(std::vector<PlanRow>& rows, std::string_view key, const std::optional<std::string>& v) {
    if (v && !v->empty()) rows.push_back({key, *v, {}, false});
}
void add(std::vector<PlanRow>& rows, std::string_view key, const std::optional<bool>& v) {
    if (v) rows.push_back({key, info_rows::bool_text(*v), {}, false});
}
void add(std::vector<PlanRow>& rows, std::string_view key, const std::optional<double>& v) {
    if (v) rows.push_back({key, info_rows::f64_text(*v), {}, false});
}
// Only an absent number is skipped: a stored 0 still gives the row "0".
void add(std::vector<PlanRow>& rows, std::string_view key, const std::optional<std::uint64_t>& v) {
    if (v) rows.push_back({key, fmt::format("{}", *v), {}, false});
}
void add(std::vector<PlanRow>& rows, std::string_view key, const std::vector<std::string>& v) {
    if (!v.empty()) rows.push_back({key, {}, v, true});
}

}  // namespace

std::vector<PlanRow> plan_node_row_list(const Plan& plan) {
    std::vector<PlanRow> rows;
// The key is the member's own name, such as `plan_rows` rather than "Plan Rows", and drawing
// passes it on with the label table.
#define VELK_PLAN_ROW(name, key, kind) add(rows, #name, plan.name);
    VELK_PLAN_FIELDS(VELK_PLAN_ROW)
#undef VELK_PLAN_ROW
    return rows;
}

void draw_plan_rows(const std::vector<PlanRow>& rows) {
    const info_rows::Language& labels = plan_field_labels();
    for (const PlanRow& row : rows) {
        if (row.is_list)
            info_rows::collapsing_translated(row.lines, row.key, labels);
        else
            info_rows::info_row_str(row.key, row.value, labels);
    }
}

void plan_node_rows(const Plan& plan) { draw_plan_rows(plan_node_row_list(plan)); }

}  // namespace velk::tree::instance::database::plans
