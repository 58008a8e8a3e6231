/*
 * Types the columns of a SQL result and writes them to a workbook with libxlsxwriter. Rows are
 * first turned into columns, and each column gets a type from its values; the same two readers
 * later convert the cells, so typing and writing agree on what counts as a number or boolean.
 * Writing goes to one sheet, or to one sheet per distinct value of a grouping column. Failures
 * travel up as text, and an empty optional means success. The target path is touched only by the
 * final rename.
 */
#include "xlsx_export/xlsx_export.h"

#include <xlsxwriter.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>
#include <system_error>
#include <unordered_set>

namespace velk::xlsx_export {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is lowered, and only its ASCII letters, so `b` has to be given in lower case.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == y;
           });
}

// Column widths are counted in characters; a code point is one.
std::size_t display_width(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: \"é\" is two bytes, of
    // which one counts.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Serves the paths that leave without an explicit close. workbook_close also frees the workbook,
// so it must run exactly once; its result is dropped because an error is already being reported.
struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const {
        if (wb) (void)workbook_close(wb);
    }
};

// Sets a data cell's value by the column's type; the typing rule made sure
// every value of a number or boolean column reads as one.
lxw_error write_xlsx_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, std::uint8_t type_code,
                          const std::string& text) {
    // A value that does not read as its column's type falls through to the string write below, so
    // its text is kept.
    if (type_code == kNumber) {
        if (auto number = read_number(text)) return worksheet_write_number(sheet, row, col, *number, nullptr);
    } else if (type_code == kBoolean) {
        if (auto value = read_boolean(text)) return worksheet_write_boolean(sheet, row, col, *value ? 1 : 0, nullptr);
    }
    return worksheet_write_string(sheet, row, col, text.c_str(), nullptr);
}

// A header cell in the workbook's default font, bold or not as asked.
lxw_error set_cell_bold(lxw_format* style, lxw_worksheet* sheet, lxw_col_t col, const std::string& text) {
    return worksheet_write_string(sheet, 0, col, text.c_str(), style);
}

// Writes one sheet and tracks the longest text of each column on the way. The widths are complete
// only after the last cell, so finish comes last; each sheet needs its own writer, or widths would
// carry over.
class SheetWriter {
public:
    SheetWriter(lxw_worksheet* sheet, lxw_format* header_style, bool auto_width)
        : sheet_(sheet), header_style_(header_style), auto_width_(auto_width) {}

    lxw_error header(lxw_col_t col, const std::string& name) {
        note_width(col, name);
        return set_cell_bold(header_style_, sheet_, col, name);
    }
    lxw_error cell(lxw_row_t row, lxw_col_t col, std::uint8_t type, const std::string& text) {
        note_width(col, text);
        return write_xlsx_cell(sheet_, row, col, type, text);
    }
    void finish() {
        if (!auto_width_) return;
        for (std::size_t c = 0; c < widths_.size(); ++c) {
            // Two characters of margin are added, up to the 255 a spreadsheet column may have: a
            // longest text of 5 gives 7, one of 300 gives 255.
            const double width = std::min<double>(255.0, static_cast<double>(widths_[c]) + 2.0);
            (void)worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
        }
    }

private:
    void note_width(lxw_col_t col, std::string_view text) {
        if (!auto_width_) return;
        // Columns are met from left to right, so the list grows as the header is written.
        if (widths_.size() <= col) widths_.resize(col + 1, 0);
        widths_[col] = std::max(widths_[col], display_width(text));
    }
    lxw_worksheet* sheet_;
    lxw_format* header_style_;
    bool auto_width_;
    std::vector<std::size_t> widths_;
};

std::string lxw_message(lxw_error error) { return lxw_strerror(error); }

// Sets `out` only once the name has passed validation; a returned text means there is no sheet to
// write to.
std::optional<std::string> add_sheet(lxw_workbook* wb, const std::string& name, lxw_worksheet*& out) {
    // The writer takes an empty name, but spreadsheets refuse the workbook.
    if (name.empty()) return std::string(kEmptySheetName);
    if (lxw_error e = workbook_validate_sheet_name(wb, name.c_str()); e != LXW_NO_ERROR)
        return fmt::format("{}: {}", lxw_message(e), name);
    out = workbook_add_worksheet(wb, name.c_str());
    if (!out) return fmt::format("cannot add the sheet {}", name);
    return std::nullopt;
}

std::optional<std::string> fill(lxw_workbook* wb, const std::vector<SqlResultColumn>& columns,
                                const SheetOptions& options) {
    // The format belongs to the workbook and is shared by the header cells of all its sheets.
    lxw_format* header_style = workbook_add_format(wb);
    if (options.bold_headers) format_set_bold(header_style);
    // The first column's length stands for all of them, so the columns must be equally long, as
    // build_columns makes them. The added 1 in the check below is the header row.
    const std::size_t rows = columns.empty() ? 0 : columns.front().values.size();
    if (rows + 1 > LXW_ROW_MAX) return fmt::format("{} rows do not fit into a sheet", rows);

    // Rows go out in order so the writer can stream each one.
    auto write_rows = [&](lxw_worksheet* sheet, std::span<const std::size_t> picked_columns,
                          auto&& keep_row) -> std::optional<std::string> {
        SheetWriter out{sheet, header_style, options.auto_width};
        for (std::size_t c = 0; c < picked_columns.size(); ++c)
            if (lxw_error e = out.header(static_cast<lxw_col_t>(c), columns[picked_columns[c]].name))
                return lxw_message(e);
        // Counted apart from `r`, so a filtered sheet has no gaps: source rows 0 and 3 of a group
        // land on sheet rows 1 and 2, below the header at 0.
        lxw_row_t row = 1;
        for (std::size_t r = 0; r < rows; ++r) {
            if (!keep_row(r)) continue;
            for (std::size_t c = 0; c < picked_columns.size(); ++c) {
                const SqlResultColumn& column = columns[picked_columns[c]];
                if (lxw_error e = out.cell(row, static_cast<lxw_col_t>(c), column.type_code, column.values[r]))
                    return lxw_message(e);
            }
            ++row;
        }
        out.finish();
        return std::nullopt;
    };

    if (!options.group_by_column) {
        lxw_worksheet* sheet = nullptr;
        if (auto error = add_sheet(wb, options.sheet_name, sheet)) return error;
        std::vector<std::size_t> all(columns.size());
        for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
        return write_rows(sheet, all, [](std::size_t) { return true; });
    }

    const auto group = std::find_if(columns.begin(), columns.end(),
                                    [&](const SqlResultColumn& c) { return c.name == *options.group_by_column; });
    if (group == columns.end()) return std::string(kNoGroupColumn);
    if (group->values.empty()) return std::string(kEmptyGroupColumn);
    std::vector<std::size_t> others;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].name != group->name) others.push_back(c);
    // The views point into the group column's values, which stay unchanged while this runs.
    std::unordered_set<std::string_view> seen;
    // Sheets appear in the order their values are first met: a, b, a gives sheets a and b, and
    // each one scans all rows again for its own. A value that is not a valid sheet name ends the
    // export with an error.
    for (const std::string& value : group->values) {
        if (!seen.insert(value).second) continue;
        lxw_worksheet* sheet = nullptr;
        if (auto error = add_sheet(wb, value, sheet)) return error;
        if (auto error = write_rows(sheet, others, [&](std::size_t r) { return group->values[r] == value; }))
            return error;
    }
    return std::nullopt;
}

}  // namespace

// A first pass checks the notation and counts significant digits; only then does from_chars
// convert. Surrounding spaces and other stray characters are refused.
std::optional<double> read_number(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    std::size_t i = 0, digits = 0, significant = 0, pending_zeros = 0;
    bool point = false, leading = true;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (!is_digit(c)) break;
        ++digits;
        // Leading zeros do not count, and later ones wait until a nonzero digit follows. In 1002
        // the 2 adds the two waiting zeros and itself, giving 4; in 0012.3400 the last two zeros
        // stay pending, also giving 4.
        if (c == '0') {
            if (!leading) ++pending_zeros;
        } else {
            significant += pending_zeros + 1;
            pending_zeros = 0;
            leading = false;
        }
    }
    // Refuses an empty text, a lone sign and a lone point, so text.front() below has a character
    // to read.
    if (digits == 0) return std::nullopt;
    if (i < body.size()) {
        if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        const std::size_t exp_start = i;
        while (i < body.size() && is_digit(body[i])) ++i;
        // An exponent needs at least one digit and must end the text: 1e and 1e5x are both
        // refused.
        if (i == exp_start || i != body.size()) return std::nullopt;
    }
    // A double keeps any decimal of up to 15 significant digits; beyond that, digits may change.
    if (significant > 15) return std::nullopt;
    // from_chars takes no "+" and reports both overflow and underflow.
    const std::string_view digits_text = text.front() == '+' ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), value);
    if (ec != std::errc() || end != digits_text.data() + digits_text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> read_boolean(std::string_view text) {
    if (iequals(text, "true")) return true;
    if (iequals(text, "false")) return false;
    return std::nullopt;
}

// Each value can only rule types out. One empty cell reads as neither and makes the column text,
// while a column with no values rules out nothing and becomes a number with all three candidates.
void type_column(SqlResultColumn& column) {
    bool maybe_boolean = true, maybe_number = true;
    for (const std::string& value : column.values) {
        if (maybe_boolean && !read_boolean(value)) maybe_boolean = false;
        if (maybe_number && !read_number(value)) maybe_number = false;
        if (!maybe_boolean && !maybe_number) break;
    }
    column.candidates = {kText};
    if (maybe_boolean) column.candidates.push_back(kBoolean);
    if (maybe_number) column.candidates.push_back(kNumber);
    column.type_code = maybe_number ? kNumber : maybe_boolean ? kBoolean : kText;
}

std::optional<std::vector<SqlResultColumn>> build_columns(const std::vector<std::string>& headers,
                                                          const std::vector<std::vector<std::string>>& rows) {
    // All widths are checked before anything is copied, which keeps row[c] below in range.
    for (const auto& row : rows)
        if (row.size() != headers.size()) return std::nullopt;
    std::vector<SqlResultColumn> columns(headers.size());
    for (std::size_t c = 0; c < headers.size(); ++c) {
        columns[c].name = headers[c];
        columns[c].values.reserve(rows.size());
        for (const auto& row : rows) columns[c].values.push_back(row[c]);
        type_column(columns[c]);
    }
    return columns;
}

std::optional<std::string> write_workbook(const std::filesystem::path& path,
                                          const std::vector<SqlResultColumn>& columns, const SheetOptions& options) {
    std::filesystem::path temp = path;
    // For out.xlsx this is .out.xlsx.velk-part in the same directory, so the rename stays within
    // one file system.
    temp.replace_filename("." + path.filename().string() + ".velk-part");
    std::error_code ignored;
    std::optional<std::string> error;
    {
        lxw_workbook_options wb_options{};
        wb_options.constant_memory = LXW_FALSE;
        // When filling fails, the closer runs at the end of this block. That has to come before
        // the removal below, since closing writes the file.
        std::unique_ptr<lxw_workbook, WorkbookCloser> wb{workbook_new_opt(temp.c_str(), &wb_options)};
        if (!wb) return fmt::format("cannot create {}", path.string());
        error = fill(wb.get(), columns, options);
        if (!error) {
            // Released first, because workbook_close frees the workbook whether or not it
            // succeeds, and the closer would free it again. Much of the writing happens here, so
            // its error counts as a failed export.
            const lxw_error e = workbook_close(wb.release());
            if (e != LXW_NO_ERROR) error = fmt::format("{}: {}", path.string(), lxw_message(e));
        }
    }
    if (!error) {
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);
        if (ec) error = fmt::format("{}: {}", path.string(), ec.message());
    }
    if (error) std::filesystem::remove(temp, ignored);
    return error;
}

}  // namespace velk::xlsx_export
