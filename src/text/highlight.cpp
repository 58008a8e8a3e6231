#include "text/highlight.h"

#include "text/utf8.h"

namespace velk::text {

LayoutJob highlight_code(std::string_view text, const Syntax& syntax, const Theme& theme) {
    LayoutJob job;
    // Drawing walks the text by code points; ill-formed bytes are repaired
    // once here rather than guessed at every frame.
    job.text = to_utf8_lossy(text);
    const Palette colours = palette(theme);
    for (const Token& t : tokenize(job.text, syntax)) job.sections.push_back({t.begin, t.end, colours.of(t.kind)});
    return job;
}

}  // namespace velk::text
