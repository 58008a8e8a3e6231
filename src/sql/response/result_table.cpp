/*
 * Parses delimiter-separated text into headers and rows and renders a range of rows as aligned
 * Markdown. append_text may be called again with further text: the headers stay from the first
 * call that brought any, and rows are added after those already there. Its resizing of each row to
 * the headers' width is what lets to_markdown index cells without checks.
 */
#include "sql/response/result_table.h"

#include "text/utf8.h"

#include <algorithm>

namespace velk::sql::response {

namespace {

std::vector<std::string> split_cells(std::string_view line, char delimiter) {
    std::vector<std::string> cells;
    std::size_t begin = 0;
    while (true) {
        const std::size_t bar = line.find(delimiter, begin);
        const std::string_view cell = line.substr(begin, bar == std::string_view::npos ? std::string_view::npos : bar - begin);
        cells.emplace_back(text::trim_unicode_space(cell));
        if (bar == std::string_view::npos) break;
        begin = bar + 1;
    }
    return cells;
}

// Widths count Unicode scalars, not bytes: a precomposed "é" in a column of width 3 gets two
// spaces although it takes two bytes. The comparison also keeps the unsigned subtraction from
// wrapping for a longer cell.
void append_padded(std::string& out, const std::string& cell, std::size_t width) {
    out += cell;
    const std::size_t length = text::scalar_count(cell);
    if (length < width) out.append(width - length, ' ');
}

}  // namespace

std::size_t count_lines(std::string_view text) {
    if (text.empty()) return 0;
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // A closing line feed ends the last line and opens no new one: "a\nb" and "a\nb\n" both count
    // 2.
    return text.back() == '\n' ? feeds : feeds + 1;
}

void ResultTable::append_text(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t feed = text.find('\n', begin);
        std::string_view line = text.substr(begin, feed == std::string_view::npos ? std::string_view::npos : feed - begin);
        // Moved on before the blank-line and header cases below, since their continue would
        // otherwise repeat the same line for ever.
        begin = feed == std::string_view::npos ? text.size() : feed + 1;
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (text::trim_unicode_space(line).empty()) continue;
        std::vector<std::string> cells = split_cells(line, delimiter);
        if (headers.empty()) {
            headers = std::move(cells);
            continue;
        }
        // With three headers, "1|2" gains an empty third cell and "1|2|3|4" loses its last.
        cells.resize(headers.size());
        rows.push_back(std::move(cells));
    }
}

std::string ResultTable::to_markdown(std::uint64_t first, std::uint64_t last) const {
    const bool any = !rows.empty() && first <= last && first < rows.size();
    const std::size_t begin = any ? static_cast<std::size_t>(first) : 0;
    // For 5 rows and positions 3 to 9, last is lowered to 4 and the half-open range is 3 to 5. An
    // empty or out-of-range request gives 0 to 0 and no widths, so the headers come out unpadded
    // over a bare bar.
    const std::size_t end = any ? static_cast<std::size_t>(std::min<std::uint64_t>(last, rows.size() - 1)) + 1 : 0;

    std::vector<std::size_t> widths;
    if (any) {
        widths.assign(headers.size(), 0);
        for (std::size_t j = 0; j < headers.size(); ++j) widths[j] = text::scalar_count(headers[j]);
        for (std::size_t i = begin; i < end; ++i)
            for (std::size_t j = 0; j < widths.size(); ++j)
                widths[j] = std::max(widths[j], text::scalar_count(rows[i][j]));
        for (std::size_t& width : widths) width = std::min(width, kMaxPadWidth);
    }

    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        out += " | ";
        for (std::size_t j = 0; j < cells.size(); ++j) {
            if (j) out += " | ";
            append_padded(out, cells[j], j < widths.size() ? widths[j] : 0);
        }
        if (!cells.empty()) out += " | ";
    };
    line(headers);
    out += '\n';
    out += " | ";
    for (std::size_t j = 0; j < widths.size(); ++j) {
        if (j) out += " | ";
        out.append(widths[j], '-');
    }
    if (!widths.empty()) out += " | ";
    for (std::size_t i = begin; i < end; ++i) {
        out += '\n';
        line(rows[i]);
    }
    return out;
}

}  // namespace velk::sql::response
