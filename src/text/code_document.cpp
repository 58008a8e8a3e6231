/*
 * Holds a text together with its line index and lazily made highlight spans, and converts between
 * bytes and display columns. Every change of text or language ends in rebuild(), which indexes the
 * lines, drops all spans and decides whether the text can be highlighted in blocks. spans() and
 * line_spans() then tokenise on first use and cache the result behind const methods. The views
 * they return point into those caches and are valid only until the next change.
 */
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

// Steps by code point, so a multi-byte letter counts once. In "a\tb" byte 2 is column 5: one for
// the letter, four for the tab.
std::size_t column_of(std::string_view line, std::size_t byte) {
    byte = std::min(byte, line.size());
    std::size_t col = 0;
    for (std::size_t i = 0; i < byte; i = next_code_point(line, i)) {
        const char c = line[i];
        col += c == '\t' ? 4 : c == '\r' ? 0 : 1;
    }
    return col;
}

// In "a\tb" the tab covers columns 1 to 5: column 2 gives byte 1, its left edge, and column 4
// gives byte 2, its right edge. Column 3 is a tie and goes left.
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

// Well-formed text is moved in without a copy; only ill-formed text pays for the repair.
void CodeDocument::set_text(std::string text) {
    if (is_valid_utf8(text))
        text_ = std::move(text);
    else
        text_ = to_utf8_lossy(text);
    rebuild();
}

// `begin` is clamped first, since `end` is clamped against it. Both must lie on code-point
// boundaries, or the cut would leave broken UTF-8 behind. Repair can change the length of `with`,
// so callers should measure the text afterwards.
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

// The first start is 0, so upper_bound never returns the beginning and the subtraction cannot
// wrap. A line feed belongs to the line it ends.
std::size_t CodeDocument::line_of(std::size_t offset) const {
    const auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<std::size_t>(it - line_starts_.begin()) - 1;
}

std::size_t span_index_at(std::span<const Span> spans, std::size_t offset) {
    const auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                                     [](std::size_t o, const Span& s) { return o < s.begin; });
    return it == spans.begin() ? 0 : static_cast<std::size_t>(it - spans.begin()) - 1;
}

// The `text::` is needed because the member hides the free function of the same name.
std::size_t CodeDocument::span_index_at(std::size_t offset) const { return text::span_index_at(spans(), offset); }

std::span<const Span> CodeDocument::spans() const {
    // A flag of its own, because an empty list is also a valid finished result.
    if (!spans_ready_) {
        const Syntax* syntax = builtin_syntax(language_);
        if (syntax)
            spans_ = highlight_spans(text_, *syntax);
        else
            spans_.clear();
        spans_ready_ = true;
    }
    return spans_;
}

CodeDocument::LineSpans CodeDocument::line_spans(std::size_t line) const {
    if (blocks_.empty()) return {spans(), text_.size()};
    const std::size_t block = std::min(line / kSpanBlockLines, blocks_.size() - 1);
    const std::size_t first = block * kSpanBlockLines;
    const std::size_t begin = line_starts_[first];
    const std::size_t end = first + kSpanBlockLines < line_starts_.size() ? line_starts_[first + kSpanBlockLines] : text_.size();
    if (!block_ready_[block]) {
        std::vector<Span>& out = blocks_[block];
        // The syntax cannot be null here: rebuild() leaves blocks_ empty for a language without
        // one.
        out = highlight_spans(std::string_view(text_).substr(begin, end - begin), *builtin_syntax(language_));
        // The tokeniser counted from the block's start; callers expect offsets into the whole
        // text.
        for (Span& s : out) s.begin += static_cast<std::uint32_t>(begin);
        out.shrink_to_fit();
        block_ready_[block] = true;
    }
    return {blocks_[block], end};
}

void CodeDocument::rebuild() {
    ++generation_;
    line_starts_.assign(1, 0);
    max_columns_ = 0;
    std::size_t col = 0;
    // Line starts are 32-bit, so indexing stops where i + 1 would no longer fit.
    const std::size_t n = std::min<std::size_t>(text_.size(), UINT32_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text_[i];
        if (c == '\n') {
            max_columns_ = std::max(max_columns_, col);
            col = 0;
            line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // Continuation bytes are skipped by the test above, so each code point is counted at
            // its first byte.
            col += c == '\t' ? 4 : c == '\r' ? 0 : 1;
        }
    }
    // The last line has no line feed to trigger the update in the loop.
    max_columns_ = std::max(max_columns_, col);
    spans_.clear();
    spans_ready_ = false;
    blocks_.clear();
    block_ready_.clear();
    // Only a block comment carries the tokeniser's state over a line feed
    // (strings, line comments and links stop there), so without one every
    // line start is a fresh start. Texts past 32-bit offsets stay whole:
    // they are shown plain.
    const Syntax* syntax = builtin_syntax(language_);
    if (!syntax || text_.size() > UINT32_MAX || line_starts_.size() <= kSpanBlockLines) return;
    if (!syntax->comment_open.empty() && text_.find(syntax->comment_open) != std::string::npos) return;
    // Rounded up: 2500 lines make 3 blocks, the last one partly filled.
    const std::size_t count = (line_starts_.size() + kSpanBlockLines - 1) / kSpanBlockLines;
    blocks_.resize(count);
    block_ready_.assign(count, false);
}

}  // namespace velk::text
