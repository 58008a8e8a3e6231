#pragma once
// The plan label table: English labels of node types, plan members, heat
// metrics and summary rows, the same in every interface language.
#include "info_rows/language.h"

#include <string_view>

namespace velk::tree::instance::database::plans {

inline constexpr std::size_t kPlanLabelCount = 151;

// A language-like record (code "sql") for the info rows.
const info_rows::Language& plan_field_labels();

// The label of `key`, or "????" when the table has none.
std::string_view plan_label(std::string_view key);

}  // namespace velk::tree::instance::database::plans
