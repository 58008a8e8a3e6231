#pragma once
// The heat panel of the plans tab: the controls row, then one row per
// offered metric, a range of the selected entry's heat with its checkbox and
// slider, or a label that adds the range. The model steps are heat.h's.
// GUI thread only.
#include "info_rows/language.h"
#include "tree/instance/database/plans/heat.h"
#include "tree/instance/database/plans/state.h"

#include <imgui.h>

#include <span>

namespace velk::tree::instance::database::plans {

void plan_heat_view(PlansState& state, std::span<const HeatMetric> offered, const info_rows::Language& lang);

// "Ranges", "Clear" and "Hide". `heat` is null without a selected entry.
void plan_heat_controls(bool& ranges, const info_rows::Language& lang, Heat* heat, bool& changed, bool& hide);

// The row of a metric that has a range.
void heat_range_row(HeatRange& range, bool ranges, ImVec2 size, bool& changed, HeatMetric metric);

// The row of a metric without one; a click adds the range and picks it.
void heat_add_row(bool ranges, ImVec2 size, HeatMetric metric, Heat* heat, std::optional<HeatMetric>& picked);

}  // namespace velk::tree::instance::database::plans
