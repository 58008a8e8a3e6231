/*
 * Draws one mark by the request's state and attaches a hover text to it; with no mark it submits
 * no item.
 */
#include "ui/request_mark.h"

#include "ui/glyphs.h"
#include "ui/labels.h"
#include "ui/scope.h"

#include <imgui.h>

namespace velk::ui {

void request_mark(RequestMark mark, std::string_view name, std::string_view detail,
                  std::optional<std::string_view> body) {
    switch (mark) {
        case RequestMark::None: return;
        case RequestMark::Pending:
        case RequestMark::Held:
            spinner(mark == RequestMark::Pending);
            if (ImGui::IsItemHovered()) {
                // The guard sends the text to the tooltip until the block ends.
                Tooltip tip;
                text(name);
            }
            return;
        case RequestMark::Failed:
            text(glyph_utf8(0xE4E0));  // the "err" icon
            hover_arrow(name, detail);
            return;
        case RequestMark::HttpFailed:
            text(glyph_utf8(0xE4E0));
            if (ImGui::IsItemHovered()) {
                Tooltip tip;
                text(name);
                text(detail);
                // An absent body adds no line, while one that is present but empty is still passed
                // on.
                if (body) text(*body);
            }
            return;
    }
}

}  // namespace velk::ui
