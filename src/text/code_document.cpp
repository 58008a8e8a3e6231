#include "text/code_document.h"

#include "text/utf8.h"

#include <algorithm>

namespace velk::text {

const Syntax* builtin_syntax(CodeLanguage language) {
    static const Syntax sql = sql_syntax();
    static const Syntax log = log_syntax();
    switch (language) {
        case CodeLanguage::Sql: return &sql;
        case CodeLanguage::Log: return &log;
        case CodeLanguage::Plain: return nullptr;
    }
    return nullptr;
}

std::size_t column_of(std::string_view line, std::size_t byte) {
    byte = std::min(byte, line.size());
    std::size_t col = 0;
    for (std::size_t i = 0; i < byte; i = next_code_point(line, i)) {
        const char c = line[i];
        col += c == '\t' ? 4 : c == '\r' ? 0 : 1;
    }
    return col;
}

std::size_t byte_at_column(std::string_view line, std::size_t column) {
    std::size_t col = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const std::size_t w = c == '\t' ? 4 : c == '\r' ? 0 : 1;
        if (col + w > column) {
            // Inside a wide character: take the nearer edge.
            return column - col <= (col + w) - column ? i : next_code_point(line, i);
        }
        col += w;
        i = next_code_point(line, i);
        if (col == column) {
            // Skip zero-width characters only when they end the line.
            return i;
        }
    }
    return line.size();
}

CodeDocument::CodeDocument(CodeLanguage language) : language_(language) {}

void CodeDocument::set_language(CodeLanguage language) {
    if (language == language_) return;
    language_ = language;
    rebuild();
}

void CodeDocument::set_text(std::string text) {
    if (is_valid_utf8(text))
        text_ = std::move(text);
    else
        text_ = to_utf8_lossy(text);
    rebuild();
}

void CodeDocument::replace(std::size_t begin, std::size_t end, std::string_view with) {
    begin = std::min(begin, text_.size());
    end = std::clamp(end, begin, text_.size());
    text_.replace(begin, end - begin, to_utf8_lossy(with));
    rebuild();
}

std::size_t CodeDocument::line_end(std::size_t line) const {
    return line + 1 < line_starts_.size() ? line_starts_[line + 1] - 1 : text_.size();
}

std::string_view CodeDocument::line(std::size_t line) const {
    const std::size_t b = line_start(line);
    return std::string_view(text_).substr(b, line_end(line) - b);
}

std::size_t CodeDocument::line_of(std::size_t offset) const {
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<std::size_t>(it - line_starts_.begin()) - 1;
}

std::size_t CodeDocument::span_index_at(std::size_t offset) const {
    const auto it = std::upper_bound(spans_.begin(), spans_.end(), offset,
                                     [](std::size_t o, const Span& s) { return o < s.begin; });
    return it == spans_.begin() ? 0 : static_cast<std::size_t>(it - spans_.begin()) - 1;
}

void CodeDocument::rebuild() {
    ++generation_;
    line_starts_.assign(1, 0);
    max_columns_ = 0;
    std::size_t col = 0;
    const std::size_t n = std::min<std::size_t>(text_.size(), UINT32_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text_[i];
        if (c == '\n') {
            max_columns_ = std::max(max_columns_, col);
            col = 0;
            line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            col += c == '\t' ? 4 : c == '\r' ? 0 : 1;
        }
    }
    max_columns_ = std::max(max_columns_, col);
    const Syntax* syntax = builtin_syntax(language_);
    if (syntax)
        spans_ = highlight_spans(text_, *syntax);
    else
        spans_.clear();
}

}  // namespace velk::text
