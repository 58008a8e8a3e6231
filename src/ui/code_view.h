#pragma once
// The code view and editor of the console: SQL and "Log" highlighting in the
// Gruvbox themes, line numbers, selection and copy, and in editable mode a
// completion list. Only the visible lines (and columns) are drawn, from the
// spans the document keeps, so a 200,000-line log costs what one screen does.
#include "text/code_document.h"
#include "text/code_edit.h"
#include "text/completer.h"
#include "text/highlight.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::ui {

// Everything one view remembers between frames. Owned by the panel that
// shows the view (by value); GUI thread only.
struct CodeView {
    explicit CodeView(text::CodeLanguage language = text::CodeLanguage::Plain) : doc(language) {}

    // Replaces the text (a new reply, "repeat", a cleared editor); the
    // caret stays inside it.
    void set_text(std::string text);
    const std::string& text() const { return doc.text(); }

    text::CodeDocument doc;
    text::Caret caret;
    text::EditHistory history;

    // Completion popup: the words offered for the identifier that starts at
    // `completion_begin`, and the one picked.
    std::vector<std::string> suggestions;
    std::size_t completion_begin = 0;
    int suggestion = 0;

    // Scrolling wishes and memory.
    std::uint64_t seen_generation = 0;
    bool was_at_bottom = true;
    bool scroll_to_caret = false;
    bool dragging = false;
    // Given the keyboard by Space, whose character is still to come.
    bool space_to_skip = false;
};

inline constexpr int kAllLines = -1;

struct CodeViewOptions {
    bool dark = true;                       // "Gruvbox" when set, "Gruvbox Light" otherwise
    bool editable = false;
    bool line_numbers = true;
    // The number shown for line k (counted from 1) is k + offset; numbers
    // below 1 are left blank (result views number their data rows).
    std::int64_t line_number_offset = 0;
    // Visible rows: a count, `kAllLines` for as many as the text has, or 0
    // to fill the height left in the window (at least `min_rows`).
    int rows = 0;
    int min_rows = 1;
    float width = 0.0f;                     // 0: the width left
    bool own_scrollbar = true;              // false: never scrolls itself; read-only, it grows to its text
    bool stick_to_bottom = false;           // follow new text while scrolled to the end
    // Read-only: a line wider than `width` is cut where the view ends, in
    // the cut mark, and nothing scrolls sideways (a tooltip's view, which
    // the pointer cannot scroll).
    bool cut_at_width = false;
    text::Completer* completer = nullptr;   // editable views only
};

struct CodeViewResponse {
    bool changed = false;   // the text was edited this frame
    bool focused = false;   // the view had the keyboard
    bool submit = false;    // Ctrl+Enter (with or without Shift) while focused; inserts nothing
};

// The number shown beside the line at `line_index` (from 0): blank below 1.
std::string line_number_text(std::size_t line_index, std::int64_t offset);

// A read-only output log: the theme of the interface's background, no line
// numbers, the height left in the window (at least `min_rows`), following
// new text at the bottom.
CodeViewOptions log_view_options(int min_rows);

// `id` is a fixed key of ours ("log", "request_code").
CodeViewResponse show_code_view(const char* id, CodeView& view, const CodeViewOptions& options);

// An editor bound to a text owned elsewhere: the view takes the text when it
// differs (a comparison per frame: for editor-sized texts) and writes edits back.
CodeViewResponse show_code_editor(const char* id, std::string& text, CodeView& view, CodeViewOptions options);

// Draws a highlighted text as one label in the monospace font.
void show_layout_job(const text::LayoutJob& job);

}  // namespace velk::ui
