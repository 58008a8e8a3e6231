#include "text/syntax.h"

#include <cstdint>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velk::text {
namespace {

WordSet words(std::initializer_list<const char*> list) {
    WordSet out;
    for (const char* w : list) out.emplace(w);
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of multi-byte UTF-8 count as word characters, so Cyrillic words are words.
bool is_word_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_word(char c) { return is_word_start(c) || is_digit(c) || c == '$'; }
bool is_punctuation(char c) { return c > ' ' && c < 0x7F && !is_word(c); }

bool starts_with_at(std::string_view text, std::size_t pos, std::string_view marker) {
    // The first byte rules out almost every position without a call to memcmp.
    return !marker.empty() && text[pos] == marker[0] && text.substr(pos, marker.size()) == marker;
}

// The three word sets merged into one hash lookup (keyword before type
// before special), built once per scan: a long log has millions of words.
struct WordKinds {
    static constexpr std::size_t kMaxLength = 32;

    std::unordered_map<std::string_view, TokenKind> kinds;
    std::size_t longest = 0;
    // Which (first byte, length) pairs any listed word has: most words of a
    // text are no keyword, and this turns them away without hashing.
    std::array<std::uint32_t, 256> lengths_by_first{};
    std::array<bool, 256> quote{};

    explicit WordKinds(const Syntax& syn) {
        for (char q : syn.quotes) quote[static_cast<unsigned char>(q)] = true;
        for (const auto& [set, kind] : {std::pair{&syn.special, TokenKind::Special}, std::pair{&syn.types, TokenKind::Type},
                                        std::pair{&syn.keywords, TokenKind::Keyword}}) {
            for (const std::string& w : *set) {
                if (w.empty() || w.size() >= kMaxLength) continue;
                kinds[w] = kind;  // later sets win: keywords over types over special
                longest = std::max(longest, w.size());
                lengths_by_first[static_cast<unsigned char>(w[0])] |= 1u << w.size();
            }
        }
    }
    bool may_hold(char first, std::size_t length) const {
        return length < kMaxLength && (lengths_by_first[static_cast<unsigned char>(first)] >> length & 1u) != 0;
    }
    std::optional<TokenKind> find(std::string_view w) const {
        if (w.size() > longest) return std::nullopt;
        const auto it = kinds.find(w);
        if (it == kinds.end()) return std::nullopt;
        return it->second;
    }
};

// Walks the text once and hands each token to `emit(kind, begin, end)`.
template <class Emit>
void scan(std::string_view text, const Syntax& syn, Emit&& emit) {
    const std::size_t n = text.size();
    const WordKinds lookup(syn);
    // Server log lines carry "user@database" in their prefix (the common
    // '%m [%p] %q%u@%d '): there the log's "@" marks a comment only as a
    // line's first character, or the severity word and the message after it
    // would turn into one.
    const bool comment_at_line_start = syn.language == "Log";
    char upper[WordKinds::kMaxLength];  // case-blind lookups
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i;
        const char c = text[i];
        if (is_blank(c)) {
            while (i < n && is_blank(text[i])) ++i;
            emit(TokenKind::Whitespace, start, i);
            continue;
        }
        // Block comments first: "@@" would otherwise read as the line marker "@".
        if (starts_with_at(text, i, syn.comment_open)) {
            const std::size_t close = syn.comment_close.empty()
                                          ? std::string_view::npos
                                          : text.find(syn.comment_close, i + syn.comment_open.size());
            i = close == std::string_view::npos ? n : close + syn.comment_close.size();
            emit(TokenKind::Comment, start, i);
            continue;
        }
        if (starts_with_at(text, i, syn.comment) && (!comment_at_line_start || i == 0 || text[i - 1] == '\n')) {
            const std::size_t eol = text.find('\n', i);
            i = eol == std::string_view::npos ? n : eol;
            emit(TokenKind::Comment, start, i);
            continue;
        }
        if (lookup.quote[static_cast<unsigned char>(c)]) {
            ++i;
            while (i < n && text[i] != '\n') {
                if (text[i] == '\\' && i + 1 < n && text[i + 1] != '\n') {
                    i += 2;
                    continue;
                }
                if (text[i] == c) {
                    // A doubled quote ('it''s') stays inside the string.
                    if (i + 1 < n && text[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            emit(TokenKind::Str, start, i);
            continue;
        }
        if (is_digit(c)) {
            while (i < n && (is_word(text[i]) || text[i] == '.') && static_cast<unsigned char>(text[i]) < 0x80) ++i;
            emit(TokenKind::Numeric, start, i);
            continue;
        }
        if (is_word_start(c)) {
            while (i < n && is_word(text[i])) ++i;
            const std::string_view word = text.substr(start, i - start);
            bool link = false;
            for (const std::string& prefix : syn.hyperlinks) {
                if (!prefix.empty() && word[0] == prefix[0] && word.starts_with(prefix)) {
                    link = true;
                    break;
                }
            }
            if (link) {
                while (i < n && !is_blank(text[i])) ++i;
                emit(TokenKind::Hyperlink, start, i);
                continue;
            }
            std::optional<TokenKind> found;
            if (word.size() <= lookup.longest) {
                std::string_view key = word;
                if (!syn.case_sensitive) {
                    for (std::size_t k = 0; k < word.size(); ++k) {
                        const char ch = word[k];
                        upper[k] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
                    }
                    key = std::string_view(upper, word.size());
                }
                if (lookup.may_hold(key[0], key.size())) found = lookup.find(key);
            }
            TokenKind kind;
            if (found) {
                kind = *found;
            } else {
                std::size_t j = i;
                while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
                kind = j < n && text[j] == '(' ? TokenKind::Function : TokenKind::Literal;
            }
            emit(kind, start, i);
            continue;
        }
        if (is_punctuation(c)) {
            ++i;
            emit(TokenKind::Punctuation, start, i);
            continue;
        }
        // Control characters and stray bytes.
        ++i;
        emit(TokenKind::Unknown, start, i);
    }
}

}  // namespace

Syntax log_syntax() {
    Syntax s;
    s.language = "Log";
    s.case_sensitive = false;
    s.comment = "@";  // at a line's start only, see `scan`
    s.comment_open = "@@";
    s.comment_close = "##";
    s.hyperlinks = words({"http"});
    s.keywords = words({"ERROR", "FATAL", "PANIC", "NO"});
    s.types = words({"WARNING", "UNABLE", "STATEMENT", "WARN"});
    s.special = words({"DEBUG5", "DEBUG4", "DEBUG3", "DEBUG2", "DEBUG1", "INFO", "NOTICE", "LOG", "HINT"});
    // Log messages hold apostrophes ("can't"); only double quotes open strings.
    s.quotes = "\"";
    return s;
}

Syntax chat_syntax() {
    Syntax s = log_syntax();
    s.language = "Chat";
    s.comment = "//";
    s.comment_open = "/*";
    s.comment_close = "*/";
    return s;
}

Syntax sql_syntax() {
    Syntax s;
    s.language = "SQL";
    s.case_sensitive = false;
    s.comment = "--";
    s.comment_open = "/*";
    s.comment_close = "*/";
    s.keywords = words({
        "ABORT", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BY",
        "CASCADE", "CASE", "CAST", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTER", "COLLATE", "COLUMN", "COMMENT",
        "COMMIT", "CONCURRENTLY", "CONFLICT", "CONSTRAINT", "COPY", "CREATE", "CROSS", "CURRENT", "CURSOR",
        "DATABASE", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DO", "DROP", "ELSE", "END",
        "EXCEPT", "EXECUTE", "EXISTS", "EXPLAIN", "EXTENSION", "FETCH", "FILTER", "FOR", "FOREIGN", "FROM", "FULL",
        "FUNCTION", "GRANT", "GROUP", "HAVING", "IF", "ILIKE", "IN", "INDEX", "INNER", "INSERT", "INTERSECT",
        "INTO", "IS", "JOIN", "KEY", "LANGUAGE", "LATERAL", "LEFT", "LIKE", "LIMIT", "LISTEN", "LOCK", "MATERIALIZED",
        "NOT", "NOTIFY", "NOTHING", "OFFSET", "ON", "ONLY", "OR", "ORDER", "OUTER", "OVER", "PARTITION", "PREPARE",
        "PRIMARY", "PROCEDURE", "REFERENCES", "REFRESH", "REINDEX", "RELEASE", "RENAME", "REPLACE", "RESET",
        "RETURNING", "RETURNS", "REVOKE", "RIGHT", "ROLE", "ROLLBACK", "SAVEPOINT", "SCHEMA", "SELECT", "SEQUENCE",
        "SET", "SHOW", "TABLE", "TABLESPACE", "TEMP", "TEMPORARY", "THEN", "TO", "TRANSACTION", "TRIGGER",
        "TRUNCATE", "UNION", "UNIQUE", "UPDATE", "USER", "USING", "VACUUM", "VALUES", "VIEW", "WHEN", "WHERE",
        "WINDOW", "WITH",
    });
    s.types = words({
        "BIGINT", "BIGSERIAL", "BIT", "BOOL", "BOOLEAN", "BYTEA", "CHAR", "CHARACTER", "CIDR", "DATE", "DECIMAL",
        "DOUBLE", "FLOAT", "FLOAT4", "FLOAT8", "INET", "INT", "INT2", "INT4", "INT8", "INTEGER", "INTERVAL", "JSON",
        "JSONB", "MONEY", "NUMERIC", "OID", "PRECISION", "REAL", "REGCLASS", "SERIAL", "SMALLINT", "TEXT", "TIME",
        "TIMESTAMP", "TIMESTAMPTZ", "TSVECTOR", "UUID", "VARCHAR", "VARYING", "XID", "XML",
    });
    s.special = words({"NULL", "TRUE", "FALSE", "CURRENT_DATE", "CURRENT_TIMESTAMP", "CURRENT_USER", "SESSION_USER"});
    return s;
}

std::vector<Token> tokenize(std::string_view text, const Syntax& syntax) {
    std::vector<Token> out;
    scan(text, syntax, [&](TokenKind kind, std::size_t b, std::size_t e) {
        out.push_back({kind, static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e)});
    });
    return out;
}

std::vector<Span> highlight_spans(std::string_view text, const Syntax& syntax) {
    std::vector<Span> out;
    // Offsets are 32-bit to keep the spans of a long log small; a text
    // beyond that is shown plain.
    if (text.size() > UINT32_MAX) return {{0, TokenKind::Literal}};
    // Room for a span every four bytes (a busy log has one every five):
    // growing a vector of this size copies it and touches fresh pages twice.
    out.reserve(text.size() / 4 + 1);
    scan(text, syntax, [&](TokenKind kind, std::size_t b, std::size_t) {
        if (kind == TokenKind::Whitespace && !out.empty()) return;  // drawn as nothing: extend the span before
        if (!out.empty() && out.back().kind == kind) return;
        out.push_back({static_cast<std::uint32_t>(b), kind});
    });
    return out;
}

}  // namespace velk::text
