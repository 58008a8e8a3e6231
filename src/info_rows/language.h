#pragma once
// Static caption and icon tables and their one lookup. Captions are looked up
// again every frame, so a language switch reaches everything drawn after it.
#include <optional>
#include <span>
#include <string_view>

namespace velk::info_rows {

struct TextEntry {
    std::string_view key;
    std::string_view text;
};

// A constant map with exact, byte-for-byte key lookup (sorted keys, bisection).
struct TextMap {
    std::span<const TextEntry> entries;
};

// One of the two static language records; lives for the whole run.
struct Language {
    std::string_view code;
    TextMap texts;
};

// Exactly the caption under `key`, or nothing. Allocates nothing; the result
// is static text (zero-terminated, so `.data()` can go to ImGui as is).
std::optional<std::string_view> tr(const TextMap& map, std::string_view key);

// The caption for drawing: "????" when the key is missing.
const char* tr_or_missing(const Language& lang, std::string_view key);

// The icon table: icon name to the glyph text of the embedded icon font.
const TextMap& icons();

// The glyph for drawing: "????" when the name is missing.
const char* icon(std::string_view name);

const Language& english();
const Language& russian();
// Russian when the code is "en", English in every other case.
const Language& other_language(const Language& current);

inline constexpr const char* kMissing = "????";

}  // namespace velk::info_rows
