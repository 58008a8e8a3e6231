#pragma once
// Typing the columns of a SQL result and writing them as an XLSX workbook:
// a column becomes numbers when every value reads as one that a spreadsheet
// keeps exactly, else booleans when every value is true or false, else text.
// Plain functions over copied data; GUI thread (the caller's) only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::xlsx_export {

inline constexpr std::uint8_t kText = 0;
inline constexpr std::uint8_t kNumber = 1;
inline constexpr std::uint8_t kBoolean = 2;

struct SqlResultColumn {
    std::string name;
    std::vector<std::string> values;      // one per row, in row order
    std::vector<std::uint8_t> candidates;  // always kText, then kBoolean, kNumber as allowed
    std::uint8_t type_code = kText;
};

// Decimal notation only (sign, digits with at most one point, exponent).
// Refused as well: NaN, infinities, magnitudes a double cannot hold, and
// more than 15 significant digits (a 19-digit query id would lose digits).
std::optional<double> read_number(std::string_view text);
// "true" or "false" in any letter case.
std::optional<bool> read_boolean(std::string_view text);

void type_column(SqlResultColumn& column);

inline constexpr std::string_view kSizeMismatch = "Header size and actual rows data size mismatch";
inline constexpr std::string_view kNoGroupColumn = "Can't find the column for grouping in the titles";
inline constexpr std::string_view kEmptyGroupColumn = "The column for grouping is empty";
inline constexpr std::string_view kEmptySheetName = "A sheet name cannot be empty";

// One typed column per header; nothing when a row's width differs.
std::optional<std::vector<SqlResultColumn>> build_columns(const std::vector<std::string>& headers,
                                                          const std::vector<std::vector<std::string>>& rows);

struct SheetOptions {
    std::string sheet_name = "Sheet";
    std::optional<std::string> group_by_column;
    bool bold_headers = true;
    bool auto_width = true;
};

// Writes the workbook to `path` (through a temporary file beside it, renamed
// over it at the end). Returns the failure's text; nothing is left behind
// then.
std::optional<std::string> write_workbook(const std::filesystem::path& path,
                                          const std::vector<SqlResultColumn>& columns, const SheetOptions& options);

}  // namespace velk::xlsx_export
