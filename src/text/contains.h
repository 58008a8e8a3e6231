#pragma once
// The one case-insensitive "contains" of every filter field in the console.
// Both sides are taken in full Unicode lower case (ICU, root locale), so
// Cyrillic, Greek and the special mappings ("İ" -> "i̇") match as they should.
#include <string>
#include <string_view>

namespace velk::text {

// Full Unicode lower case of UTF-8 text; ill-formed bytes become U+FFFD.
// ASCII-only text takes a fast path without ICU.
std::string to_lower(std::string_view utf8);

// True when the lower case of `needle` occurs in the lower case of
// `haystack`; an empty needle is contained in everything.
bool contains_ignore_case(std::string_view haystack, std::string_view needle);

// The same with a needle that is already in lower case (a filter lowered
// once per change and tested against many rows).
bool contains_lowered(std::string_view haystack, std::string_view lowered_needle);

}  // namespace velk::text
