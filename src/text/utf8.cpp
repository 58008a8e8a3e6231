/*
 * Checks, repairs, steps through, decodes, encodes and trims UTF-8 text. The scan function judges
 * one sequence by its lead byte and the range allowed for the second byte; sequence length,
 * decoding, repair and trimming build on its verdict, while whole texts are validated by simdjson.
 * Stepping and counting look only at which bytes are continuation bytes, so they are cheap but
 * match real code points only on well-formed input.
 */
#include "text/utf8.h"

#include <simdjson.h>

namespace velk::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

struct Scan {
    std::size_t length;  // bytes of the sequence, or of its maximal ill-formed prefix (at least 1)
    bool valid;
};

// Walks the sequence at `pos` with the exact ranges of the Unicode table of
// well-formed byte sequences, so overlong forms, surrogates and values beyond
// U+10FFFF stop at the byte where they go wrong.
Scan scan(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {1, true};
    std::size_t need = 0;
    // Only the second byte can have a narrower range than 80 to BF, depending on the lead byte;
    // later bytes use the full range.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // encode a surrogate (ED A0 80 would be U+D800).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        // After F0, a second byte below 90 would be overlong for a value under U+10000; after F4,
        // one above 8F would pass U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 and F5 to FF cannot start a sequence.
        return {1, false};
    }
    std::size_t len = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (pos + len >= s.size()) return {len, false};
        const auto c = static_cast<unsigned char>(s[pos + len]);
        // The offending byte is left out of the length, so it is read again as a possible start:
        // E2 82 41 gives length 2, and the 41 survives as "A".
        if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) return {len, false};
        ++len;
    }
    return {len, true};
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) {
    const Scan r = scan(s, pos);
    return r.valid ? r.length : 0;
}

// Reply bodies can be megabytes: simdjson's validator checks them with SIMD.
bool is_valid_utf8(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

std::string to_utf8_lossy(std::string_view s) {
    if (is_valid_utf8(s)) return std::string(s);
    std::string out;
    // A lone bad byte grows from one byte to the three of U+FFFD, so the spare 8 covers four of
    // them; more only cost a reallocation.
    out.reserve(s.size() + 8);
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t len = utf8_sequence_length(s, i);
        if (len > 0) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            // The length of an ill-formed prefix is at least 1, so the loop moves forward on any
            // input.
            i += scan(s, i).length;
        }
    }
    return out;
}

std::size_t next_code_point(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return s.size();
    ++pos;
    while (pos < s.size() && is_continuation(static_cast<unsigned char>(s[pos]))) ++pos;
    return pos;
}

std::size_t prev_code_point(std::string_view s, std::size_t pos) {
    if (pos == 0) return 0;
    // A position past the end comes back to the end itself, not to the start of the last code
    // point.
    if (pos > s.size()) return s.size();
    --pos;
    while (pos > 0 && is_continuation(static_cast<unsigned char>(s[pos]))) --pos;
    return pos;
}

char32_t code_point_at(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return b0;
    const std::size_t len = utf8_sequence_length(s, pos);
    if (len == 0) return 0xFFFD;
    // Keeps the 5, 4 or 3 payload bits of the lead byte; each further byte adds 6. E2 82 AC goes
    // 0x2, 0x82, 0x20AC.
    char32_t cp = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    // Done before the size tests, so that a replaced value takes the three-byte branch.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return n;
}

bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

namespace {

// The space character that starts at `pos` and its length, or 0.
std::size_t space_at(std::string_view text, std::size_t pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) return is_unicode_space(c) ? 1 : 0;
    const std::size_t len = utf8_sequence_length(text, pos);
    if (len == 0) return 0;
    return is_unicode_space(code_point_at(text, pos)) ? len : 0;
}

// The start of the code point that ends right before `end`, or npos.
std::size_t space_before(std::string_view text, std::size_t end) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) return is_unicode_space(c) ? end - 1 : std::string_view::npos;
    // Backs up over at most three continuation bytes, since a sequence has four bytes at most.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    // The sequence must end exactly at `end`. For a space followed by a stray 80, start lands on
    // the space, whose length 1 is not the 2 bytes covered, so the stray byte counts as text and
    // stops the trimming.
    if (utf8_sequence_length(text, start) != end - start) return std::string_view::npos;
    return is_unicode_space(code_point_at(text, start)) ? start : std::string_view::npos;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size()) {
        const std::size_t len = space_at(text, b);
        if (len == 0) break;
        b += len;
    }
    std::size_t e = text.size();
    while (e > b) {
        const std::size_t start = space_before(text, e);
        if (start == std::string_view::npos || start < b) break;
        e = start;
    }
    // The result is a view into the caller's bytes; a text of white space only leaves b == e and
    // gives an empty one.
    return text.substr(b, e - b);
}

}  // namespace velk::text
