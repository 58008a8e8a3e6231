#pragma once
// The text of one code view with what drawing needs of it: the line index
// and the widest line, built once per change, and the highlight spans, made
// for a block of lines when it is first drawn and kept until the next change
// (a 20 MB log is never tokenised whole to show one screen). Owned by the
// view's state (and so by the panel that shows it); GUI thread only.
#include "text/syntax.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk::text {

enum class CodeLanguage { Plain, Sql, Log };

// The shared syntax of a language (plain text has none); static for the run.
const Syntax* builtin_syntax(CodeLanguage language);

// Display columns of one code point in the monospace font: a tab is as wide
// as four blanks (ImGui draws it so), a carriage return takes no room.
inline std::size_t column_width(char32_t cp) { return cp == '\t' ? 4 : cp == '\r' ? 0 : 1; }

// Columns from the line's start to `byte` (clamped to the line).
std::size_t column_of(std::string_view line, std::size_t byte);
// The code-point boundary nearest to `column` (the line's end when beyond).
std::size_t byte_at_column(std::string_view line, std::size_t column);

// The span of `spans` (sorted by `begin`) covering `offset`; 0 when none does.
std::size_t span_index_at(std::span<const Span> spans, std::size_t offset);

class CodeDocument {
public:
    explicit CodeDocument(CodeLanguage language = CodeLanguage::Plain);

    CodeLanguage language() const { return language_; }
    void set_language(CodeLanguage language);

    // Replaces the whole text; ill-formed UTF-8 is repaired (U+FFFD) first,
    // so every offset the view works with is a code-point boundary.
    void set_text(std::string text);
    const std::string& text() const { return text_; }

    // Replaces the bytes [begin, end) by `with` (repaired as above).
    void replace(std::size_t begin, std::size_t end, std::string_view with);

    std::size_t line_count() const { return line_starts_.size(); }
    std::size_t line_start(std::size_t line) const { return line_starts_[line]; }
    // End of the line's text, before its line feed.
    std::size_t line_end(std::size_t line) const;
    std::string_view line(std::size_t line) const;
    std::size_t line_of(std::size_t offset) const;

    std::size_t max_columns() const { return max_columns_; }

    // Highlight spans of the whole text (empty for plain text) and the one
    // covering `offset`; the first call tokenises the whole text.
    std::span<const Span> spans() const;
    std::size_t span_index_at(std::size_t offset) const;

    // The spans of the block of lines that holds `line`, enough to draw any
    // line of it: the last one runs to `end`. A block starts at a line start
    // with nothing carried over from the lines above, so it is tokenised on
    // its own; a text with a block comment marker anywhere has one block.
    struct LineSpans {
        std::span<const Span> spans;
        std::size_t end = 0;
    };
    static constexpr std::size_t kSpanBlockLines = 1024;
    LineSpans line_spans(std::size_t line) const;

    // Bumped by every change, so views can tell a new text from an old one.
    std::uint64_t generation() const { return generation_; }

private:
    void rebuild();

    CodeLanguage language_;
    std::string text_;
    std::vector<std::uint32_t> line_starts_{0};
    // Filled on demand; `blocks_` is empty when the text is one block.
    mutable std::vector<Span> spans_;
    mutable bool spans_ready_ = false;
    mutable std::vector<std::vector<Span>> blocks_;
    mutable std::vector<bool> block_ready_;
    std::size_t max_columns_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace velk::text
