#include "text/contains.h"

#include "text/utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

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

}  // namespace

std::string to_lower(std::string_view utf8) {
    if (is_ascii(utf8)) return ascii_lower(utf8);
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
