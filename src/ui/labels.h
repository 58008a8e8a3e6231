#pragma once
// Small label widgets shared by the panels. Every text here is drawn as it
// is, never as a format string, so agent and peer texts are safe to pass.
#include <imgui.h>

#include <array>
#include <string>
#include <string_view>

namespace velk::ui {

// The "strong" text colour of the current style, for emphasised text (a
// value beside its caption, the role's own databases): an accent that
// stands out from the body text, chosen for the dark or light background.
ImU32 strong_text_colour();
// Whether the current style's window background is dark (dark mode).
bool dark_background();

// Text drawn as it is (never a format string).
void text(std::string_view text);

// While the last item is hovered: a tooltip reading "<name> -> <detail>",
// the form of every failed-request hover.
void hover_arrow(std::string_view name, std::string_view detail);

// A plain label in the given colour.
void coloured_label(std::string_view text, ImU32 colour);

// A one-line label cut to `width` (the space left in the row or cell when
// 0 or less) and ending in an ellipsis when it does not fit, taking no more
// room than that: a long text outside a table. A cut label (or one with a
// line break) shows whole on hover, as a table's cut cell does.
void truncated_label(std::string_view text, float width = 0.0f);

// A hyperlink-style label: link colour, underlined while hovered, hand
// cursor. True in the frame it is clicked. `key` tells apart several links in
// one ID scope; the text never reaches the ID.
bool link_label(std::string_view text, int key = 0);

// A link whose text is the web address it opens: as `link_label`, and its
// hover always names that address, whole, once, cut or not.
bool web_link(std::string_view url, int key = 0);

// One line of shown text drawn at `pos` in `colour`, cut `width` from its
// start with the ellipsis: a link that its column cuts.
void draw_cut_line(ImVec2 pos, ImU32 colour, std::string_view shown, float width);

// A spinning arc of the current text colour, one text line high by default.
// It is an item, so a hover text can follow with ImGui::IsItemHovered.
// `on_the_wire`: the request it stands for is out, its reply still to come.
// While it is in sight and so, it asks for the frame that turns it a step
// further, kSpinnerStep seconds on; clipped, hidden or waiting on nothing
// on the wire (a reply kept back until what it needs is there), it stands
// still and asks for none, whatever other requests are out.
inline constexpr double kSpinnerStep = 0.1;
void spinner(bool on_the_wire, float radius = 0.0f);

// "text###id", the form ImGui keeps an item's id by while its caption
// changes with the language. Built in place, since captions are drawn every
// frame; a text too long for the buffer goes to a string, so the id part is
// never cut.
class IdLabel {
public:
    IdLabel(std::string_view text, std::string_view id);
    const char* c_str() const { return long_.empty() ? buffer_.data() : long_.c_str(); }

private:
    std::array<char, 160> buffer_;
    std::string long_;
};

}  // namespace velk::ui
