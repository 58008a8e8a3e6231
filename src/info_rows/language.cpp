/*
 * Finds captions and glyphs by bisecting a table sorted by key; the two drawing helpers turn a
 * miss into visible placeholder text.
 */
#include "info_rows/language.h"

#include <algorithm>

namespace velk::info_rows {

std::optional<std::string_view> tr(const TextMap& map, std::string_view key) {
    auto it = std::lower_bound(map.entries.begin(), map.entries.end(), key,
                               [](const TextEntry& e, std::string_view k) { return e.key < k; });
    // The bisection stops at the first key not less than `key`, which may be a different one or
    // the end.
    if (it == map.entries.end() || it->key != key) return std::nullopt;
    return it->text;
}

const char* tr_or_missing(const Language& lang, std::string_view key) {
    auto text = tr(lang.texts, key);
    return text ? text->data() : kMissing;
}

const char* icon(std::string_view name) {
    auto text = tr(icons(), name);
    return text ? text->data() : kMissing;
}

const Language& other_language(const Language& current) {
    return current.code == "en" ? russian() : english();
}

}  // namespace velk::info_rows
