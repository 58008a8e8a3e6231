#pragma once
// How much of a text the toolkit is ever handed. ImGui 1.86 measures a whole
// line and reserves four vertices and six indices per byte of it, in int
// counts, every frame it is drawn: a value of hundreds of megabytes (one
// field of a reply may hold a gigabyte) costs seconds per frame and then
// overflows those counts. Every helper that draws or measures outside text
// goes through the bounds here; the whole value stays with its owner for
// copying and export. GUI thread only (the cutting itself touches no ImGui).
#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::ui {

// Bytes of one line that are drawn or measured: a view 16,384 pixels wide
// holds about 4,400 of the narrowest glyphs of the smallest font (13.5 points,
// 3.75 pixels for an "i" or a "."), two bytes each for the narrow Cyrillic
// letters, so 16 KiB fill it even at half zoom.
inline constexpr std::size_t kShownLineBytes = 16 * 1024;

// Lines of one text that are laid out (a view 16,384 pixels high shows
// fewer than 4,096 even at a quarter zoom), and the bytes looked at to find
// them: a text of that size draws each frame in a blink, and a longer one
// is a document, for the code view. Lines past either bound are not drawn;
// the last one drawn ends in the cut mark.
inline constexpr std::size_t kShownLines = 4096;
inline constexpr std::size_t kShownTextBytes = 256 * 1024;

// Bytes of a wrapped text that are laid out (a hover tooltip, a message
// wrapped in its box). The toolkit draws every glyph of a wrapped text, seen
// or not, so this stays below the 16,384 glyphs one draw list of 16-bit
// indices holds; at 40 font sizes a line, a screen 1,600 pixels high shows
// some 70 lines of 140 narrow glyphs, less than this.
inline constexpr std::size_t kShownWrappedBytes = 12 * 1024;

// The first `limit` bytes of `text` at most, never cut inside a code point
// (an ill-formed tail is cut like a well-formed one: at a lead byte).
std::string_view shown_prefix(std::string_view text, std::size_t limit);

// The width of `shown`, a text already bounded, in the current font and
// size: a short one is measured as the toolkit measures it, in every frame;
// a long one once, then kept in the current window's storage by where it
// lies, its size, the font and a sample of its bytes, so that a settled
// frame showing a value of megabytes costs about what a short value's does.
float text_width(std::string_view shown);

// Of `shown`, drawn on one line from `x`, the part that reaches the right
// edge of the current clip rectangle (the glyph across the edge included):
// a long line is laid out only as far as it is seen. While ImGui's text log
// is on (copying a window's text) the whole of `shown`.
std::string_view visible_part(float x, std::string_view shown);

// A line as far as any view shows it.
inline std::string_view shown_line(std::string_view line) { return shown_prefix(line, kShownLineBytes); }

// What a label one line high shows of `text`: `shown_line` of it, up to its
// first line break. Shorter than `text` when anything is left unshown.
inline std::string_view first_shown_line(std::string_view text) {
    const std::string_view bounded = shown_line(text);
    return bounded.substr(0, bounded.find_first_of("\r\n"));
}

// The mark a cut text ends in: the font's ellipsis, or three dots where the
// font has none (ImGui's own choice for the texts it cuts).
std::string_view cut_mark();

// `text` bounded for a label made from it (a button's or a selectable's
// caption, a combo's face): `shown_line` of it, with the cut mark when cut.
// Allocates only for a text that is cut.
class ShownLabel {
public:
    explicit ShownLabel(std::string_view text);
    std::string_view view() const { return cut_.empty() ? text_ : std::string_view(cut_); }
    bool is_cut() const { return !cut_.empty(); }

private:
    std::string_view text_;
    std::string cut_;
};

// Draws one line bounded by `shown_line` at `pos` in the current window,
// font and text colour (through ImGui's text log, as every label), ending in
// the cut mark when it was cut or when `cut` says the text went on past it;
// returns its width. The line must hold no line break.
float draw_shown_line(ImVec2 pos, std::string_view line, bool cut = false);

// The width `draw_shown_line` takes for `line`.
float shown_line_width(std::string_view line, bool cut = false);

// The first line of `text` as a label one line high, bounded by
// `shown_line`; it ends in the cut mark when it was cut there. True when
// anything of `text` is left unshown (cut, or lines after the first).
bool first_line_label(std::string_view text);

// A label of outside text, drawn as it is (never a format string), the way
// ImGui::TextUnformatted draws it while it is short; a long one within the
// bounds above: each line cut to `kShownLineBytes`, at most `kShownLines`
// lines of the first `kShownTextBytes`, and only the lines inside the clip
// rectangle measured. Under a text wrap position (ImGui::PushTextWrapPos)
// the toolkit wraps the first `kShownWrappedBytes`, and the mark follows on
// a line of its own. Inside a tooltip it is `tooltip_text`.
void shown_text(std::string_view text);

// A text in a tooltip, bounded by the display the tooltip shows in: wrapped
// at 40 font sizes, or at the display's width where that is less (or where
// the caller's own wrap position says), and of its first
// `kShownWrappedBytes` only the lines that fit below what the tooltip holds
// already; when any is left unshown, the mark follows on a line of its own.
// Only the lines shown are laid out, so a frame of the hover costs what the
// tooltip shows.
void tooltip_text(std::string_view text);

// Where the first `lines` lines of `text`, wrapped at `wrap_width` in the
// current font as the toolkit wraps a text (at a line break, or before the
// word that would pass the width), end: a prefix that the toolkit lays out
// in at most that many lines. The whole size when the text has no more.
std::size_t wrapped_lines_end(std::string_view text, float wrap_width, std::size_t lines);

// The room inside the display that a tooltip's content has: the display
// less the margin ImGui keeps popups from its edges and the tooltip's own
// padding, on each side.
ImVec2 tooltip_room();

}  // namespace velk::ui
