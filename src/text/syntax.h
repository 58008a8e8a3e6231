#pragma once
// Syntax definitions and the tokenizer of the code views: SQL for queries and
// results, "Log" for server logs. Plain data, no drawing; a tokenisation runs
// once per text change and its result is kept beside the text.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velk::text {

enum class TokenKind : std::uint8_t {
    Comment,
    Function,
    Keyword,
    Literal,
    Hyperlink,
    Numeric,
    Punctuation,
    Special,
    Str,
    Type,
    Whitespace,
    Unknown,
};
inline constexpr int kTokenKinds = 12;

using WordSet = std::set<std::string, std::less<>>;

struct Syntax {
    std::string language;
    bool case_sensitive = false;
    std::string comment;                   // line comment marker; empty: none
    std::string comment_open, comment_close;  // block comment markers; empty: none
    WordSet hyperlinks;                    // prefixes that start a link, which runs to the next blank
    WordSet keywords, types, special;      // stored in upper case when not case-sensitive
    std::string quotes = "\"'";            // characters that open (and close) a string
};

// The "Log" syntax for kvb server logs: severity words stand out, "@" at a
// line's start opens a line comment, "@@" to "##" a block comment, "http" a link.
Syntax log_syntax();
// The chat answers' "Chat" syntax: the log's severity words, "//" and "/* */" comments.
Syntax chat_syntax();
// SQL: keywords, type names and a few special words, "--" and "/* */" comments.
Syntax sql_syntax();

struct Token {
    TokenKind kind;
    std::uint32_t begin;
    std::uint32_t end;
};

// Splits `text` into tokens that cover it without gaps, in order. A word in
// the keyword set is a keyword, else in the type set a type, else in the
// special set special; other words are functions when "(" follows (after
// blanks), else literals. Without case sensitivity a word is turned to ASCII
// upper case before the lookups. Strings end at their closing quote or at
// the end of the line; block comments may span lines. Offsets are 32-bit:
// texts of 4 GiB and more are not tokenised here.
std::vector<Token> tokenize(std::string_view text, const Syntax& syntax);

// The compact form the code view keeps for long texts: where each kind
// starts. Blanks are folded into the span before them (they draw nothing),
// so a span runs from its `begin` to the next span's.
struct Span {
    std::uint32_t begin;
    TokenKind kind;
};
std::vector<Span> highlight_spans(std::string_view text, const Syntax& syntax);

}  // namespace velk::text
