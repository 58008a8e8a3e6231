#pragma once
// The result list of a console or session: every entry's header row with
// its fetch controls and reply polling, its SQL, the row slider, its
// Markdown view and its actions. Drawn every frame while the list is shown.
#include "info_rows/language.h"
#include "sql/response/response.h"
#include "ui/file_dialog.h"

#include <string>
#include <vector>

namespace velk::sql::response {

// Draws and polls every entry of `responses`; "repeat" appends an entry's
// SQL to `editor`; an entry whose "delete" was clicked goes after the list
// is drawn (one per frame). `export_dir` is the list's last export folder;
// `dialog` asks for export files (none: the program's own).
void sql_response_view(const info_rows::Language& lang, std::vector<SqlResponse>& responses, std::string& editor,
                       std::string& export_dir, ui::FileDialog* dialog = nullptr);

}  // namespace velk::sql::response
