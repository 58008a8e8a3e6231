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

const LayoutJob& HighlightCache::job(std::string_view text, const Syntax& syntax, bool dark) {
    if (!valid_ || dark != dark_ || &syntax != syntax_ || text != source_) {
        job_ = highlight_code(text, syntax, dark ? gruvbox() : gruvbox_light());
        source_.assign(text);
        dark_ = dark;
        syntax_ = &syntax;
        valid_ = true;
    }
    return job_;
}

}  // namespace velk::text
