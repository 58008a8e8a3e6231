#pragma once
// Drawing of an instance's log tab: the file chooser row, the range, rows
// and load row with the marks of the three requests, and the read-only
// highlighted view of the rows.
#include "info_rows/language.h"
#include "tree/instance/log/log_tab.h"

namespace velk::tree::instance {

// The whole tab, one part below the other.
void show_log_tab(LogTab& tab, const info_rows::Language& lang);

void show_log_file_chooser(const info_rows::Language& lang, LogTab& tab);
// The chooser's popup: one row per file, then the pick of the clicked one.
void log_file_list(LogTab& tab);
// True when the file's entry was clicked (it is then selected).
bool log_file_row(std::string& selected_file, const LogName& file);

// Controls, then the marks; takes the replies of the three requests.
void show_log_panel(const info_rows::Language& lang, LogTab& tab);
void show_log_text(LogTab& tab);

}  // namespace velk::tree::instance
