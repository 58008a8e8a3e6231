#pragma once
// Drawing of an instance's HBA tab: the request's mark, "clear_filters" and
// the rules table with a filter field per column.
#include "info_rows/language.h"
#include "tree/instance/hba/hba_panel.h"

namespace velk::tree::instance::hba {

void show_hba(HbaPanel& panel, const info_rows::Language& lang);
void hba_table(HbaPanel& panel, float line_height, const info_rows::Language& lang);

}  // namespace velk::tree::instance::hba
