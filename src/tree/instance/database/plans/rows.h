#pragma once
// The detail rows of a plan node: one labelled row per member the server
// reported, in member order, the type left to the title. The texts are made
// once per node; drawing only lays them out.
#include "tree/instance/database/plans/plan.h"

#include <string>
#include <string_view>
#include <vector>

namespace velk::tree::instance::database::plans {

struct PlanRow {
    std::string_view key;  // the member's snake name, the label table's key
    // The value as shown: a text, "true"/"false", the shortest float, the
    // decimal integer. Empty for a list row.
    std::string value;
    // The elements of a list member; shown as a collapsible section.
    std::vector<std::string> lines;
    bool is_list = false;
};

// The rows of every present member: an absent member, an empty text and an
// empty list give none.
std::vector<PlanRow> plan_node_row_list(const Plan& plan);

// Draws rows made by `plan_node_row_list` with the plan labels.
void draw_plan_rows(const std::vector<PlanRow>& rows);

// Makes and draws the rows of `plan` (for callers that keep nothing).
void plan_node_rows(const Plan& plan);

}  // namespace velk::tree::instance::database::plans
