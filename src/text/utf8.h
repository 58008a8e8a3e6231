#pragma once
// UTF-8 helpers for texts that come from agents and peers: checking, a lossy
// repair for display, and code-point stepping for the code view's cursor.
#include <cstddef>
#include <string>
#include <string_view>

namespace velk::text {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD (one replacement
// per maximal ill-formed subpart, as Unicode recommends).
std::string to_utf8_lossy(std::string_view bytes);

// Length of the well-formed sequence starting at `pos`, or 0 when there is
// none (ill-formed or truncated). `pos` must be inside `text`.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// Code-point steps over valid UTF-8: the start of the next code point after
// `pos` (or text.size()), and the start of the code point before `pos` (or 0).
std::size_t next_code_point(std::string_view text, std::size_t pos);
std::size_t prev_code_point(std::string_view text, std::size_t pos);

// The number of code points of `text`: its bytes that are not UTF-8
// continuation bytes (so ill-formed input still gives a bounded count).
std::size_t scalar_count(std::string_view text);

// True for the characters Unicode counts as white space (White_Space).
bool is_unicode_space(char32_t cp);
// `text` without the white space at both ends; ill-formed bytes count as text.
std::string_view trim_unicode_space(std::string_view text);

// Decodes the code point at `pos` of valid UTF-8.
char32_t code_point_at(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of `cp` (U+FFFD for surrogates and values beyond U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

}  // namespace velk::text
