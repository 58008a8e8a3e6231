#pragma once
// Read-only code shown as a label (assistant chat, query plans): the text cut
// into coloured sections once, drawn every frame by `ui::show_layout_job`.
#include "text/syntax.h"
#include "text/theme.h"

#include <string>
#include <string_view>
#include <vector>

namespace velk::text {

struct LayoutSection {
    std::uint32_t begin;
    std::uint32_t end;
    Rgba colour;
};

// The text with one section per token, in the monospace font at the height
// of its row; no wrap width, no row limit, line breaks honoured.
struct LayoutJob {
    std::string text;
    std::vector<LayoutSection> sections;
};

LayoutJob highlight_code(std::string_view text, const Syntax& syntax, const Theme& theme);

}  // namespace velk::text
