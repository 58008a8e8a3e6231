#include "ui/code_view.h"
#include "ui/labels.h"

#include "text/clipboard.h"
#include "text/theme.h"
#include "text/utf8.h"
#include "ui/fonts.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velk::ui {
namespace {

ImU32 colour(text::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

int digits(std::int64_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

struct Geometry {
    ImVec2 origin;      // screen position of line 0, column 0 of the text
    float line_h;
    float advance;
    float gutter;       // width of the line-number strip
    ImRect text_clip;   // where text may be drawn
};

std::size_t hit_offset(const text::CodeDocument& doc, const Geometry& g, ImVec2 mouse) {
    const float rel_y = (mouse.y - g.origin.y) / g.line_h;
    const auto last = static_cast<long long>(doc.line_count()) - 1;
    const long long line = std::clamp(static_cast<long long>(std::floor(rel_y)), 0LL, last);
    const float rel_x = std::max(0.0f, (mouse.x - g.origin.x) / g.advance);
    const auto col = static_cast<std::size_t>(std::lround(rel_x));
    const auto l = static_cast<std::size_t>(line);
    return doc.line_start(l) + text::byte_at_column(doc.line(l), col);
}

void close_completion(CodeView& v) {
    v.suggestions.clear();
    v.suggestion = 0;
}

void update_completion(CodeView& v, const text::Completer* completer) {
    close_completion(v);
    if (completer == nullptr || v.caret.has_selection()) return;
    const std::size_t begin = text::word_start_before(v.doc, v.caret.pos);
    const std::string_view prefix = std::string_view(v.doc.text()).substr(begin, v.caret.pos - begin);
    if (prefix.empty()) return;
    for (std::string_view w : completer->suggest(prefix, 10)) v.suggestions.emplace_back(w);
    v.completion_begin = begin;
}

void accept_completion(CodeView& v) {
    if (v.suggestions.empty()) return;
    v.history.record(v.doc, v.caret, false);
    v.caret.anchor = std::min(v.completion_begin, v.caret.pos);
    text::insert_text(v.doc, v.caret, v.suggestions[static_cast<std::size_t>(v.suggestion)]);
    close_completion(v);
}

// Keyboard input while the view has focus. Returns whether the text changed.
bool handle_keys(CodeView& v, const CodeViewOptions& opt, std::size_t page_lines, CodeViewResponse& out) {
    ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
    const bool shift = io.KeyShift;
    bool changed = false;
    bool moved = false;
    bool typed = false;
    const bool completing = !v.suggestions.empty();

    auto edit = [&](bool typing, auto&& action) {
        v.history.record(v.doc, v.caret, typing);
        action();
        changed = true;
    };
    auto go = [&](text::Move m) {
        text::move_caret(v.doc, v.caret, m, shift, page_lines);
        moved = true;
    };

    if (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter)) {
        if (ctrl) {
            out.submit = true;  // taken out: no line break goes in
        } else if (completing) {
            accept_completion(v);
            changed = true;
        } else if (opt.editable) {
            edit(false, [&] { text::insert_text(v.doc, v.caret, "\n"); });
        }
    }
    if (!v.suggestions.empty()) {
        const int count = static_cast<int>(v.suggestions.size());
        if (pressed(ImGuiKey_UpArrow)) v.suggestion = (v.suggestion + count - 1) % count;
        if (pressed(ImGuiKey_DownArrow)) v.suggestion = (v.suggestion + 1) % count;
        if (pressed(ImGuiKey_Tab)) {
            accept_completion(v);
            changed = true;
        }
        if (pressed(ImGuiKey_Escape)) close_completion(v);
    } else {
        if (pressed(ImGuiKey_UpArrow)) go(text::Move::Up);
        if (pressed(ImGuiKey_DownArrow)) go(text::Move::Down);
        if (opt.editable && pressed(ImGuiKey_Tab)) edit(false, [&] { text::insert_text(v.doc, v.caret, "\t"); });
    }
    if (pressed(ImGuiKey_LeftArrow)) go(ctrl ? text::Move::WordLeft : text::Move::Left);
    if (pressed(ImGuiKey_RightArrow)) go(ctrl ? text::Move::WordRight : text::Move::Right);
    if (pressed(ImGuiKey_Home)) go(ctrl ? text::Move::DocStart : text::Move::LineStart);
    if (pressed(ImGuiKey_End)) go(ctrl ? text::Move::DocEnd : text::Move::LineEnd);
    if (pressed(ImGuiKey_PageUp)) go(text::Move::PageUp);
    if (pressed(ImGuiKey_PageDown)) go(text::Move::PageDown);

    if (ctrl && pressed(ImGuiKey_A)) text::select_all(v.doc, v.caret);
    if (ctrl && (pressed(ImGuiKey_C) || pressed(ImGuiKey_Insert)) && v.caret.has_selection())
        (void)text::copy_to_clipboard(text::selected_text(v.doc, v.caret));
    if (opt.editable) {
        if (ctrl && pressed(ImGuiKey_X) && v.caret.has_selection()) {
            (void)text::copy_to_clipboard(text::selected_text(v.doc, v.caret));
            edit(false, [&] { text::insert_text(v.doc, v.caret, {}); });
        }
        if (ctrl && pressed(ImGuiKey_V)) {
            if (const char* clip = ImGui::GetClipboardText(); clip && *clip)
                edit(false, [&] { text::insert_text(v.doc, v.caret, clip); });
        }
        if (ctrl && pressed(ImGuiKey_Z)) changed = (shift ? v.history.redo(v.doc, v.caret) : v.history.undo(v.doc, v.caret)) || changed;
        if (ctrl && pressed(ImGuiKey_Y)) changed = v.history.redo(v.doc, v.caret) || changed;
        if (pressed(ImGuiKey_Backspace) && (v.caret.has_selection() || v.caret.pos > 0)) {
            edit(false, [&] { text::backspace(v.doc, v.caret); });
            typed = true;
        }
        if (pressed(ImGuiKey_Delete) && (v.caret.has_selection() || v.caret.pos < v.doc.text().size()))
            edit(false, [&] { text::delete_forward(v.doc, v.caret); });

        // Typed characters; shortcuts with Ctrl give none (Alt+Ctrl does on
        // some layouts, for characters such as "@").
        if (!ctrl || io.KeyAlt) {
            std::string chars;
            for (ImWchar c : io.InputQueueCharacters)
                if (c >= 0x20 && c != 0x7F) text::append_utf8(chars, c);
            if (!chars.empty()) {
                edit(true, [&] { text::insert_text(v.doc, v.caret, chars); });
                typed = true;
            }
        }
    }
    if (changed || moved) v.scroll_to_caret = true;
    if (typed)
        update_completion(v, opt.completer);
    else if (moved || changed)
        close_completion(v);
    return changed;
}

void handle_mouse(CodeView& v, const Geometry& g, bool hovered) {
    const ImGuiIO& io = ImGui::GetIO();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        const std::size_t at = hit_offset(v.doc, g, io.MousePos);
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            text::select_word(v.doc, v.caret, at);
            v.dragging = false;
        } else {
            text::place_caret(v.doc, v.caret, at, io.KeyShift);
            v.dragging = true;
        }
        close_completion(v);
    }
    if (v.dragging) {
        if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            v.dragging = false;
        } else if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) {
            text::place_caret(v.doc, v.caret, hit_offset(v.doc, g, io.MousePos), true);
            v.scroll_to_caret = true;
        }
    }
}

// While the view has the keyboard it holds the active id, as a text field
// being edited does, and claims from navigation what it reads itself: the
// arrows, Tab, Home/End, Page Up/Down, Return and Escape. The focus then
// does not move under the caret. Other controls stay in the pointer's reach
// (overlap allowed) and a click outside lets go, as from a text field, so
// that the click can focus the window it lands in.
void hold_keys(ImGuiID id, ImGuiWindow* window, bool focused, bool hovered) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!focused || (g.IO.MouseClicked[0] && !hovered)) {
        if (g.ActiveId == id) ImGui::ClearActiveID();
        return;
    }
    if (g.ActiveId != id) {
        if (g.ActiveId != 0) return;  // its scroll bar is dragged, say: taken back after
        ImGui::SetActiveID(id, window);
    }
    g.ActiveIdAllowOverlap = true;
    g.ActiveIdUsingNavDirMask = ~0u;
    g.ActiveIdUsingNavInputMask = 1u << ImGuiNavInput_Cancel;
    for (ImGuiKey key : {ImGuiKey_Tab, ImGuiKey_Home, ImGuiKey_End, ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_Enter,
                         ImGuiKey_KeyPadEnter, ImGuiKey_Escape})
        g.ActiveIdUsingKeyInputMask |= ImU64{1} << key;
}

// Escape with no completion list to close hands the keyboard back to the
// window around the view, its focus on the view: the one key that leaves
// it, since Tab and the arrows are its own.
void leave_view(ImGuiWindow* window) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* parent = window->ParentWindow;
    if (g.ActiveId != 0) ImGui::ClearActiveID();
    if (parent == nullptr) return;
    const ImRect rect = window->Rect();
    ImGui::FocusWindow(parent);
    const ImVec2 at = parent->Pos;
    ImGui::SetNavID(window->ChildId, ImGuiNavLayer_Main, 0,
                    ImRect(rect.Min.x - at.x, rect.Min.y - at.y, rect.Max.x - at.x, rect.Max.y - at.y));
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = g.NavMousePosDirty = true;
}

// The character a Space that gave the view the keyboard types may come a
// frame after the key: it is dropped there, as the key was.
void skip_entering_space(CodeView& v, bool entered) {
    ImVector<ImWchar>& typed = ImGui::GetIO().InputQueueCharacters;
    if (entered) {
        v.space_to_skip = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) && !typed.contains(' ');
    } else if (v.space_to_skip) {
        v.space_to_skip = false;
        if (!typed.empty() && typed[0] == ' ') typed.erase(typed.begin());
    }
}

std::size_t width_at(std::string_view text, std::size_t i) { return text[i] == '\t' ? 4 : text[i] == '\r' ? 0 : 1; }

// Columns of a line that are drawn: the toolkit gets no more of a line than
// any label does, and a longer line ends in the cut mark there.
constexpr std::size_t kShownColumns = kShownLineBytes;

// The column of `byte` in `line`, looked for no further than the shown
// columns reach (four bytes a column at most), so a selection or caret on a
// line of megabytes costs what one on a shown line does.
std::size_t shown_column(std::string_view line, std::size_t byte) {
    constexpr std::size_t kReach = 4 * kShownColumns;
    return std::min(text::column_of(line, std::min(byte, kReach)), kShownColumns + 1);
}

// Draws [b, e) of one line from column `col` on, only what falls inside the
// visible columns, so a very long line costs no more vertices than a short
// one. `col` advances past the piece, or beyond `last_col` when it was cut.
void draw_piece(ImDrawList* dl, ImFont* font, float size, const Geometry& g, float y, std::string_view text,
                std::size_t b, std::size_t e, std::size_t& col, std::size_t first_col, std::size_t last_col,
                ImU32 c, bool& cut) {
    std::size_t i = b;
    while (i < e && col < first_col) {
        col += width_at(text, i);
        i = text::next_code_point(text, i);
    }
    const std::size_t start = i;
    const std::size_t start_col = col;
    while (i < e && col <= last_col) {
        col += width_at(text, i);
        i = text::next_code_point(text, i);
    }
    if (i > start) {
        const ImVec2 pos(g.origin.x + static_cast<float>(start_col) * g.advance, y);
        dl->AddText(font, size, pos, c, text.data() + start, text.data() + i);
    }
    if (i < e) {
        col = last_col + 1;
        cut = true;
    }
}

}  // namespace

std::string line_number_text(std::size_t line_index, std::int64_t offset) {
    const std::int64_t n = static_cast<std::int64_t>(line_index) + 1 + offset;
    return n < 1 ? std::string() : fmt::format("{}", n);
}

void CodeView::set_text(std::string t) {
    doc.set_text(std::move(t));
    text::clamp_caret(doc, caret);
    suggestions.clear();
    history.clear();
}

CodeViewOptions log_view_options(int min_rows) {
    CodeViewOptions options;
    options.dark = dark_background();
    options.line_numbers = false;
    options.rows = 0;
    options.min_rows = min_rows;
    options.stick_to_bottom = true;
    return options;
}

CodeViewResponse show_code_view(const char* id, CodeView& v, const CodeViewOptions& opt) {
    CodeViewResponse out;
    const text::Palette& pal = text::palette_for(opt.dark);
    ImFont* font = ui::font(TextStyle::Monospace);
    Font mono{font};
    const float line_h = ImGui::GetTextLineHeight();
    const float size = ImGui::GetFontSize();
    // The exact advance: ImGui::CalcTextSize rounds widths up to whole
    // pixels, which would drift columns apart from the glyphs ImGui places.
    const float advance = font->CalcTextSizeA(size, FLT_MAX, 0.0f, " ").x;
    const ImGuiStyle& style = ImGui::GetStyle();

    const std::size_t lines = v.doc.line_count();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float pad = std::floor(advance * 0.5f);
    const std::int64_t last_number = static_cast<std::int64_t>(lines) + opt.line_number_offset;
    const float gutter = opt.line_numbers ? static_cast<float>(digits(std::max<std::int64_t>(last_number, 1)) + 1) * advance
                                          : pad;
    // A read-only view without scroll bars grows to its widest line, as it
    // grows to its line count, so the area it stands in scrolls to the end
    // of a wide result; an editor keeps the width it is given.
    float width = opt.width > 0.0f ? opt.width : std::max(avail.x, advance * 4);
    const std::string_view mark = cut_mark();
    // Columns of a line that are drawn before the mark: what any view shows,
    // or what this one holds with the mark after them.
    std::size_t shown_columns = kShownColumns;
    if (opt.cut_at_width && !opt.editable) {
        const float mark_w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, mark.data(), mark.data() + mark.size()).x;
        const float held = std::floor((width - gutter - mark_w) / advance) - 1.0f;
        shown_columns = std::min(kShownColumns, static_cast<std::size_t>(std::max(held, 1.0f)));
    }
    const float content_w = gutter + static_cast<float>(std::min(v.doc.max_columns(), shown_columns) + 2) * advance;
    if (!opt.own_scrollbar && !opt.editable && opt.width <= 0.0f) width = std::max(width, content_w);
    const float content_h = static_cast<float>(lines) * line_h + 2 * pad;
    const bool sideways = opt.own_scrollbar && shown_columns == kShownColumns;
    const bool horizontal = sideways && content_w > width;
    const float bar = horizontal ? style.ScrollbarSize : 0.0f;
    float rows_h = 0.0f;
    if (opt.rows > 0)
        rows_h = static_cast<float>(opt.rows) * line_h;
    else if (opt.rows == kAllLines)
        rows_h = static_cast<float>(lines) * line_h;
    else  // filling the space left: the scroll bar takes its height from it, or it would hang below
        rows_h = std::max(avail.y - 2 * pad - bar, static_cast<float>(std::max(opt.min_rows, 1)) * line_h);
    const float height = rows_h + 2 * pad + bar;

    ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNavInputs;
    if (!opt.own_scrollbar)
        flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    else if (sideways)
        flags |= ImGuiWindowFlags_HorizontalScrollbar;

    ImVec2 caret_screen{};
    {
        StyleVar padding{ImGuiStyleVar_WindowPadding, ImVec2(0, 0)};
        StyleColor bg{ImGuiCol_ChildBg, colour(pal.bg)};
        ImGui::SetNextWindowContentSize(ImVec2(content_w, content_h));
        Child child{id, ImVec2(width, height), false, flags};
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        if (window->SkipItems) return out;

        const ImVec2 start = ImGui::GetCursorScreenPos();
        Geometry g{ImVec2(start.x + gutter, start.y + pad), line_h, advance, gutter, {}};
        const ImRect inner = window->InnerRect;
        g.text_clip = ImRect(ImVec2(std::max(inner.Min.x + gutter, window->ClipRect.Min.x), window->ClipRect.Min.y),
                             window->ClipRect.Max);

        out.focused = ImGui::IsWindowFocused();
        const bool hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(inner.Min, inner.Max);
        const ImGuiID keys_id = window->GetID("##keys");
        hold_keys(keys_id, window, out.focused, ImGui::IsWindowHovered());
        handle_mouse(v, g, hovered);
        // Space or Return on the view in the window around gives it the
        // keyboard as the child begins, in the same frame: that key is not
        // the editor's, so no line break or space goes in with it.
        const bool entered = ImGui::GetCurrentContext()->NavActivateId == window->ChildId;
        skip_entering_space(v, entered);
        if (out.focused && !entered) {
            const std::size_t page = static_cast<std::size_t>(std::max(1.0f, inner.GetHeight() / line_h - 1));
            const bool completing = !v.suggestions.empty();
            out.changed = handle_keys(v, opt, page, out);
            if (!completing && pressed(ImGuiKey_Escape)) {
                leave_view(window);
                out.focused = false;
            }
            // While the editor has the keyboard, the platform keeps text input on.
            ImGui::CaptureKeyboardFromApp(true);
            if (opt.editable) ImGui::GetCurrentContext()->WantTextInputNextFrame = 1;
        }

        // Scrolling: follow new text at the bottom, bring the caret into view.
        if (opt.own_scrollbar) {
            const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
            if (opt.stick_to_bottom && v.doc.generation() != v.seen_generation && v.was_at_bottom)
                ImGui::SetScrollY(content_h);
            v.was_at_bottom = at_bottom;
            if (v.scroll_to_caret) {
                const std::size_t cl = v.doc.line_of(v.caret.pos);
                const float top = static_cast<float>(cl) * line_h + pad;
                const float view_h = inner.GetHeight();
                if (top < ImGui::GetScrollY()) ImGui::SetScrollY(top);
                if (top + line_h > ImGui::GetScrollY() + view_h) ImGui::SetScrollY(top + line_h - view_h + pad);
                const std::size_t cc = text::column_of(v.doc.line(cl), v.caret.pos - v.doc.line_start(cl));
                const float x = gutter + static_cast<float>(cc) * advance;
                const float view_w = inner.GetWidth();
                if (x - gutter < ImGui::GetScrollX()) ImGui::SetScrollX(std::max(0.0f, x - gutter - advance * 4));
                if (x + advance > ImGui::GetScrollX() + view_w) ImGui::SetScrollX(x + advance * 4 - view_w);
            }
        }
        v.scroll_to_caret = false;
        v.seen_generation = v.doc.generation();

        // Visible lines and columns, from the clip rectangle: this also
        // holds when the view grows inside a parent's scroll area. The
        // input above may have changed the text, so count its lines again.
        const ImRect clip = window->ClipRect;
        const std::size_t lines_now = v.doc.line_count();
        const auto first_line = static_cast<std::size_t>(
            std::clamp(std::floor((clip.Min.y - g.origin.y) / line_h), 0.0f, static_cast<float>(lines_now)));
        const auto end_line = static_cast<std::size_t>(
            std::clamp(std::ceil((clip.Max.y - g.origin.y) / line_h), 0.0f, static_cast<float>(lines_now)));
        const auto first_col = static_cast<std::size_t>(std::max(0.0f, std::floor((g.text_clip.Min.x - g.origin.x) / advance)));
        const auto view_last_col = static_cast<std::size_t>(std::max(0.0f, std::ceil((g.text_clip.Max.x - g.origin.x) / advance)));
        // Columns 0 to last_col are drawn; one cut there shows the mark
        // after them.
        const std::size_t last_col = std::min(view_last_col, shown_columns - 1);
        const bool mark_in_view = view_last_col >= shown_columns && first_col <= shown_columns;

        ImDrawList* dl = window->DrawList;
        const std::string_view txt = v.doc.text();
        const ImU32 plain = colour(pal.of(text::TokenKind::Literal));
        const ImU32 selection = colour(pal.selection);
        const std::size_t sel_b = v.caret.begin(), sel_e = v.caret.end();
        const bool show_caret = out.focused && opt.editable;
        const std::size_t caret_line = v.doc.line_of(v.caret.pos);
        {
            ClipRect text_area{g.text_clip.Min, g.text_clip.Max, true};
            for (std::size_t ln = first_line; ln < end_line; ++ln) {
                const std::size_t ls = v.doc.line_start(ln), le = v.doc.line_end(ln);
                const std::string_view line = v.doc.line(ln);
                const float y = g.origin.y + static_cast<float>(ln) * line_h;
                if (v.caret.has_selection() && sel_b <= le && sel_e >= ls && !(sel_e == ls && sel_b < ls)) {
                    const std::size_t cb = shown_column(line, std::max(sel_b, ls) - ls);
                    const std::size_t ce = sel_e > le ? shown_column(line, le - ls) + 1 : shown_column(line, sel_e - ls);
                    if (ce > cb)
                        dl->AddRectFilled(ImVec2(g.origin.x + cb * advance, y),
                                          ImVec2(g.origin.x + ce * advance, y + line_h), selection);
                }
                std::size_t col = 0;
                bool cut = false;
                const auto [spans, spans_end] = v.doc.line_spans(ln);
                if (spans.empty()) {
                    draw_piece(dl, font, size, g, y, txt, ls, le, col, first_col, last_col, plain, cut);
                } else {
                    std::size_t reached = ls;
                    for (std::size_t s = text::span_index_at(spans, ls); s < spans.size() && col <= last_col; ++s) {
                        const std::size_t b = std::max<std::size_t>(spans[s].begin, ls);
                        const std::size_t e = std::min<std::size_t>(s + 1 < spans.size() ? spans[s + 1].begin : spans_end, le);
                        if (b >= le) break;
                        if (e > b)
                            draw_piece(dl, font, size, g, y, txt, b, e, col, first_col, last_col,
                                       colour(pal.of(spans[s].kind)), cut);
                        reached = std::max(reached, e);
                    }
                    // A piece that filled the last column whole leaves the
                    // rest of the line in the pieces after it.
                    if (col > last_col && reached < le) cut = true;
                }
                if (cut && mark_in_view)
                    dl->AddText(font, size, ImVec2(g.origin.x + static_cast<float>(shown_columns) * advance, y), plain,
                                mark.data(), mark.data() + mark.size());
                if (show_caret && ln == caret_line) {
                    const float x = g.origin.x + shown_column(line, v.caret.pos - ls) * advance;
                    dl->AddLine(ImVec2(x, y), ImVec2(x, y + line_h), colour(pal.cursor), std::max(1.0f, advance * 0.15f));
                }
            }
        }
        if (show_caret) {
            caret_screen = ImVec2(g.origin.x + shown_column(v.doc.line(caret_line), v.caret.pos - v.doc.line_start(caret_line)) * advance,
                                  g.origin.y + static_cast<float>(caret_line + 1) * line_h);
        }
        if (opt.line_numbers) {
            const ImU32 number_colour = colour(pal.of(text::TokenKind::Comment));
            const float x_right = window->Pos.x + gutter - advance * 0.5f;
            for (std::size_t ln = first_line; ln < end_line; ++ln) {
                const std::string number = line_number_text(ln, opt.line_number_offset);
                if (number.empty()) continue;
                const float y = g.origin.y + static_cast<float>(ln) * line_h;
                dl->AddText(font, size, ImVec2(x_right - static_cast<float>(number.size()) * advance, y), number_colour,
                            number.data(), number.data() + number.size());
            }
        }
        // An item with an id, so that the view is a place navigation
        // reaches: Space or Return on it in the window around gives it the
        // keyboard. It also keeps the id held above alive.
        const ImRect whole(start, ImVec2(start.x + content_w, start.y + content_h));
        ImGui::ItemSize(whole.GetSize());
        ImGui::ItemAdd(whole, keys_id);
    }

    // The completion list floats below the caret and never takes focus, so
    // typing goes on in the editor while it is shown.
    if (out.focused && !v.suggestions.empty()) {
        ImGui::SetNextWindowPos(caret_screen);
        constexpr ImGuiWindowFlags kPopup = ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoTitleBar |
                                            ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                            ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                            ImGuiWindowFlags_NoNav;
        const std::string name = fmt::format("##completion_{}", id);
        Window list{name.c_str(), nullptr, kPopup};
        for (std::size_t i = 0; i < v.suggestions.size(); ++i) {
            Id row{static_cast<int>(i)};
            const std::string& w = v.suggestions[i];
            ImGui::Selectable("##word", static_cast<int>(i) == v.suggestion);
            ImGui::SameLine(0, 0);
            ImGui::TextUnformatted(w.data(), w.data() + w.size());
        }
    }
    return out;
}

CodeViewResponse show_code_editor(const char* id, std::string& text, CodeView& view, CodeViewOptions options) {
    if (text != view.text()) view.set_text(text);
    options.editable = true;
    const CodeViewResponse r = show_code_view(id, view, options);
    if (r.changed) text = view.text();
    return r;
}

void show_layout_job(const text::LayoutJob& job) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    ImFont* font = ui::font(TextStyle::Monospace);
    Font mono{font};
    const float line_h = ImGui::GetTextLineHeight();
    const float size = ImGui::GetFontSize();
    const ImVec2 start = window->DC.CursorPos;
    ImVec2 pos = start;
    float max_x = start.x;
    // Laid out within the bounds of every label: each line as far as
    // `kShownLineBytes`, `kShownLines` lines of the first `kShownTextBytes`.
    const std::string_view t = shown_prefix(job.text, kShownTextBytes);
    const std::string_view mark = cut_mark();
    std::size_t line_begin = 0;
    std::size_t lines = 1;
    bool line_marked = false;
    bool full = false;
    bool cut = t.size() < job.text.size();
    for (const text::LayoutSection& s : job.sections) {
        std::size_t b = s.begin;
        const std::size_t e = std::min<std::size_t>(s.end, t.size());
        while (b < e) {
            const std::size_t nl = t.find('\n', b);
            const std::size_t piece_end = nl == std::string_view::npos || nl >= e ? e : nl;
            // The part of the piece inside its line's shown bytes.
            const std::size_t room = line_begin + kShownLineBytes > b ? line_begin + kShownLineBytes - b : 0;
            const std::string_view piece = shown_prefix(t.substr(b, piece_end - b), room);
            if (!piece.empty()) {
                const ImVec2 w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size());
                window->DrawList->AddText(font, size, pos, colour(s.colour), piece.data(), piece.data() + piece.size());
                pos.x += w.x;
            }
            if (piece.size() < piece_end - b && !line_marked) {
                line_marked = true;
                window->DrawList->AddText(font, size, pos, colour(s.colour), mark.data(), mark.data() + mark.size());
                pos.x += font->CalcTextSizeA(size, FLT_MAX, 0.0f, mark.data(), mark.data() + mark.size()).x;
            }
            max_x = std::max(max_x, pos.x);
            if (piece_end < e) {  // the line feed
                if (lines == kShownLines) {
                    cut = true;
                    full = true;
                    break;
                }
                ++lines;
                pos.x = start.x;
                pos.y += line_h;
                b = piece_end + 1;
                line_begin = b;
                line_marked = false;
            } else {
                b = piece_end;
            }
        }
        if (full) break;
    }
    if (cut) {
        window->DrawList->AddText(font, size, pos, ImGui::GetColorU32(ImGuiCol_Text), mark.data(), mark.data() + mark.size());
        pos.x += font->CalcTextSizeA(size, FLT_MAX, 0.0f, mark.data(), mark.data() + mark.size()).x;
        max_x = std::max(max_x, pos.x);
    }
    const ImVec2 size_used(max_x - start.x, pos.y + line_h - start.y);
    ImGui::ItemSize(size_used);
    ImGui::ItemAdd(ImRect(start, ImVec2(start.x + size_used.x, start.y + size_used.y)), 0);
    // Drawn past the toolkit's text calls, so handed to its log by hand
    // (copying a window's text, the headless checks).
    if (GImGui->LogEnabled) ImGui::LogRenderedText(&start, t.data(), t.data() + t.size());
}

}  // namespace velk::ui
