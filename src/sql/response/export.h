#pragma once
// The "export" section of a result entry: the whole table as a Markdown
// file, or as an XLSX workbook with typed cells, optionally one sheet per
// value of a chosen column. Files are written beside the target and renamed
// over it, so a failed export never leaves half a file. GUI thread only.
#include "info_rows/language.h"
#include "sql/response/result_table.h"
#include "ui/file_dialog.h"
#include "xlsx_export/xlsx_export.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace velk::sql::response {

// What the operator chose for the XLSX export; prepared by the first
// "export_xls" click and kept for the entry's life.
struct ExportOptions {
    std::vector<xlsx_export::SqlResultColumn> columns;  // typed again from the table at each export
    std::string sheet_name = "Sheet";
    std::optional<std::string> group_by_column;
    bool bold_headers = true;
    bool auto_width = true;
};

// The options for `table`, or nothing when a row's width differs from the
// headers'.
std::optional<ExportOptions> prepare_export_options(const ResultTable& table);

// Writes the whole table as Markdown to `chosen` with its extension made
// "md"; returns the path written. When that renaming lands on an existing
// file nobody confirmed, nothing is written.
std::expected<std::filesystem::path, std::string> export_markdown(const ResultTable& table,
                                                                  const std::filesystem::path& chosen);

// Types the table as it is now into the options' columns and writes the
// workbook to `chosen` as chosen.
std::optional<std::string> export_xlsx(const ResultTable& table, ExportOptions& options,
                                       const std::filesystem::path& chosen);

// The section's row. `outcome` is what the last export of this entry came
// to ("saved to" and the path, or the failure), shown until the next one.
void result_export_menu(const info_rows::Language& lang, std::string& export_dir, const ResultTable& table,
                        std::optional<ExportOptions>& export_options, std::string& outcome, ui::FileDialog& dialog);

}  // namespace velk::sql::response
