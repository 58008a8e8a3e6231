#pragma once
// The rows of one SQL result: the agent sends them as lines of cells
// separated by vertical bars; they are parsed once, when their text arrives,
// and rendered as the console's Markdown table format on demand. Plain data,
// owned by its result entry; GUI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::sql::response {

struct ResultTable {
    std::vector<std::string> headers;            // empty until the first non-blank line
    std::vector<std::vector<std::string>> rows;  // each exactly headers.size() cells
    char delimiter = '|';

    // Appends the lines of `text`: the first non-blank line ever seen becomes
    // the headers, every other one a row cut or padded to the headers' width.
    void append_text(std::string_view text);

    // The rows at positions first..last (inclusive, last lowered to the last
    // row) as a Markdown table: header line, separator line, rows, joined by
    // line feeds with none at the end. Cells are padded to their column's
    // width, but never beyond `kMaxPadWidth`: longer cells stay whole.
    std::string to_markdown(std::uint64_t first, std::uint64_t last) const;
};

// The widest a column is padded to, in characters. One long value (a 20 MB
// document in a text column) would otherwise be padded into every row shown:
// a thousand rows asked for 20 GB.
inline constexpr std::size_t kMaxPadWidth = 120;

// The number of lines of `text`: pieces separated by line feeds, a final
// empty piece not counted.
std::size_t count_lines(std::string_view text);

}  // namespace velk::sql::response
