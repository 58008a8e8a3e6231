// Text helpers over arbitrary bytes: unescape_output, the UTF-8 repair and
// stepping, the tokenizer and highlighting in both syntaxes, and colour texts.
#include "fuzz_support.h"
#include "text/highlight.h"
#include "text/syntax.h"
#include "text/theme.h"
#include "text/unescape.h"
#include "text/utf8.h"

#include <fmt/format.h>

#include <string>

using namespace velk;

namespace {

void check_syntax(std::string_view text, const text::Syntax& syntax) {
    // Tokens cover the text in order, without a gap, an overlap or an end past it.
    std::uint32_t at = 0;
    for (const text::Token& t : text::tokenize(text, syntax)) {
        VELK_FUZZ_CHECK(t.begin == at && t.begin < t.end && t.end <= text.size());
        at = t.end;
    }
    VELK_FUZZ_CHECK(at == text.size());
    // Spans start inside the text, each after the one before.
    bool first = true;
    std::uint32_t last = 0;
    for (const text::Span& s : text::highlight_spans(text, syntax)) {
        VELK_FUZZ_CHECK(s.begin < text.size() && (first || s.begin > last));
        first = false;
        last = s.begin;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const bool valid = text::is_valid_utf8(bytes);

    const std::string unescaped = text::unescape_output(bytes);
    VELK_FUZZ_CHECK(unescaped.size() <= bytes.size());
    VELK_FUZZ_CHECK(text::unescape_output_owned(std::string(bytes)) == unescaped);

    const std::string repaired = text::to_utf8_lossy(bytes);
    VELK_FUZZ_CHECK(text::is_valid_utf8(repaired));
    if (valid) VELK_FUZZ_CHECK(repaired == bytes);

    // Stepping through repaired text moves forward and back by whole code points.
    std::size_t steps = 0;
    for (std::size_t pos = 0; pos < repaired.size(); ++steps) {
        const std::size_t next = text::next_code_point(repaired, pos);
        VELK_FUZZ_CHECK(next > pos && next <= repaired.size());
        VELK_FUZZ_CHECK(text::prev_code_point(repaired, next) == pos);
        pos = next;
    }
    std::string rebuilt;
    for (std::size_t pos = 0; pos < repaired.size(); pos = text::next_code_point(repaired, pos))
        text::append_utf8(rebuilt, text::code_point_at(repaired, pos));
    VELK_FUZZ_CHECK(rebuilt == repaired);

    static const text::Syntax log = text::log_syntax();
    static const text::Syntax sql = text::sql_syntax();
    check_syntax(repaired, log);
    check_syntax(repaired, sql);
    (void)steps;

    // A colour reads only from "#" and six or eight hex digits, and writing
    // it back reads as the same colour.
    if (const auto colour = text::parse_hex_colour(bytes)) {
        VELK_FUZZ_CHECK((bytes.size() == 7 || bytes.size() == 9) && bytes[0] == '#');
        const std::string back = fmt::format("#{:02x}{:02x}{:02x}{:02x}", colour->r, colour->g, colour->b, colour->a);
        VELK_FUZZ_CHECK(text::parse_hex_colour(back) == colour);
    }
    return 0;
}
