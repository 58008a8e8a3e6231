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

// A highlighted text drawn every frame (a chat answer, a plan's text): the
// job is rebuilt only when the text or the style's dark flag changed, so a
// switch between dark and light recolours it in the next frame. Owned by the
// panel beside its text.
class HighlightCache {
public:
    const LayoutJob& job(std::string_view text, const Syntax& syntax, bool dark);

private:
    bool valid_ = false;
    bool dark_ = true;
    std::string source_;
    const Syntax* syntax_ = nullptr;
    LayoutJob job_;
};

}  // namespace velk::text
