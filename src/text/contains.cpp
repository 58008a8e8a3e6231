#include "text/contains.h"

#include "text/utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <vector>

namespace velk::text {
namespace {

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// UTF-8 -> UTF-16 -> lower -> UTF-8 through ICU's C API; the buffers are
// sized by the preflight results, so no text is ever cut.
std::string icu_lower(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t u16_len = 0;
    const auto in_len = static_cast<int32_t>(s.size());
    u_strFromUTF8WithSub(nullptr, 0, &u16_len, s.data(), in_len, 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return to_utf8_lossy(s);
    status = U_ZERO_ERROR;
    std::vector<UChar> src(static_cast<std::size_t>(u16_len) + 1);
    u_strFromUTF8WithSub(src.data(), u16_len + 1, nullptr, s.data(), in_len, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return to_utf8_lossy(s);

    std::vector<UChar> lowered(src.size() + 8);
    status = U_ZERO_ERROR;
    int32_t low_len = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), src.data(), u16_len, "",
                                   &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lowered.resize(static_cast<std::size_t>(low_len) + 1);
        status = U_ZERO_ERROR;
        low_len = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), src.data(), u16_len, "",
                               &status);
    }
    if (U_FAILURE(status)) return to_utf8_lossy(s);

    int32_t out_len = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &out_len, lowered.data(), low_len, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return to_utf8_lossy(s);
    std::string out(static_cast<std::size_t>(out_len), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), out_len, nullptr, lowered.data(), low_len, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return to_utf8_lossy(s);
    return out;
}

// Texts of ASCII and two-byte letters (Latin-1, Greek, Cyrillic, Hebrew,
// Arabic) are most non-ASCII names; each such letter is mapped through a
// table of ICU's own lower case of it, made once. Capital sigma lowers by
// its context (final or not), so a text with one goes to ICU whole, as does
// anything with longer or broken sequences. False when not taken.
bool table_lower(std::string_view s, std::string& out) {
    static const std::array<std::string, 0x800> table = [] {
        std::array<std::string, 0x800> t;
        for (char32_t cp = 0x80; cp < 0x800; ++cp) {
            const char one[2] = {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
            t[cp] = icu_lower(std::string_view(one, 2));
        }
        return t;
    }();
    out.clear();
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
            continue;
        }
        if (c < 0xC2 || c > 0xDF || i + 1 >= s.size()) return false;
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if ((next & 0xC0) != 0x80) return false;
        const char32_t cp = (char32_t(c & 0x1F) << 6) | char32_t(next & 0x3F);
        if (cp == 0x3A3) return false;
        out += table[cp];
        ++i;
    }
    return true;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
    if (is_ascii(utf8)) return ascii_lower(utf8);
    if (std::string out; table_lower(utf8, out)) return out;
    return icu_lower(utf8);
}

bool contains_lowered(std::string_view haystack, std::string_view lowered_needle) {
    if (lowered_needle.empty()) return true;
    if (haystack.size() < lowered_needle.size() && is_ascii(haystack)) return false;
    return to_lower(haystack).find(lowered_needle) != std::string::npos;
}

bool contains_ignore_case(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    return contains_lowered(haystack, to_lower(needle));
}

}  // namespace velk::text
