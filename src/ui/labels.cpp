#include "ui/labels.h"

#include "ui/fit_table.h"
#include "ui/frame_request.h"
#include "ui/shown_text.h"
#include "ui/whole_text.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <cmath>

namespace velk::ui {

bool dark_background() {
    const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    return 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z < 0.5f;
}

// Gold over the dark background, a deep amber over the light one: apart in
// hue from the body text, the links' blue and the selection, and legible
// over the window and a selected row (a contrast above 4.5:1 over both).
ImU32 strong_text_colour() { return dark_background() ? IM_COL32(255, 200, 90, 255) : IM_COL32(140, 60, 0, 255); }

void coloured_label(std::string_view text, ImU32 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    shown_text(text);
    ImGui::PopStyleColor();
}

void truncated_label(std::string_view text, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    // Only the first line (a cell is one line high), and of it only what
    // any view shows: a line cut there is wider than the widest view, so
    // the ellipsis marks it as it marks any text too wide for its room.
    const std::string_view head = shown_line(text);
    const std::string_view shown = head.substr(0, head.find('\n'));
    const char* begin = shown.data();
    const char* end = begin + shown.size();
    if (width <= 0.0f) width = ImGui::GetContentRegionAvail().x;
    const float height = ImGui::GetTextLineHeight();
    const ImVec2 full(text_width(shown), height);
    // On the baseline of the line, as a text after a framed widget is.
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    const ImRect bb(pos, ImVec2(pos.x + std::min(full.x, std::max(width, 0.0f)), pos.y + height));
    ImGui::ItemSize(ImVec2(bb.GetWidth(), height), 0.0f);
    if (!ImGui::ItemAdd(bb, 0)) return;
    const bool cut = shown.size() < text.size() || full.x > width + 0.5f;
    if (cut) {
        const float clip_x = pos.x + std::max(width, 0.0f);
        ImGui::RenderTextEllipsis(window->DrawList, bb.Min, ImVec2(clip_x, bb.Max.y), clip_x, clip_x, begin, end,
                                  &full);
        // The ellipsis is drawn past the log: it reads the line and its mark as a cell's cut text does.
        if (GImGui->LogEnabled) {
            const std::string_view mark = cut_mark();
            ImGui::LogRenderedText(&pos, begin, end);
            ImGui::LogRenderedText(nullptr, mark.data(), mark.data() + mark.size());
        }
    } else {
        // RenderText, so ImGui's log (copy to clipboard, the tests' captures) sees it.
        ImGui::RenderText(pos, begin, end, false);
    }
    whole_text_on_hover(text, cut);
}

namespace {

// `always_whole`: the hover shows the text whether it is cut or not.
bool draw_link(std::string_view text, int key, bool always_whole) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    // One line high, as a navigator row: a name with a line break shows its
    // first line and the cut mark, so its row keeps the height the list is
    // clipped with.
    const std::string_view shown = first_shown_line(text);
    const bool cut = shown.size() < text.size();
    const std::string_view mark = cut ? cut_mark() : std::string_view();
    const float shown_width = text_width(shown);
    const float full = shown_width + (cut ? text_width(mark) : 0.0f);
    // In a table a long link asks its column only for the fit's share and
    // is cut at the column's edge with the mark, as a cell's text is.
    const CellRoom room = cell_room(shown, full);
    const bool cut_by_column = room.drawn < full;
    const ImVec2 size(room.drawn, ImGui::GetTextLineHeight());
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    const ImGuiID id = window->GetID(key);
    ImGui::ItemSize(ImVec2(room.asked, size.y), 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::RenderNavHighlight(bb, id);  // where the keyboard focus is
    const ImU32 colour = dark_background() ? IM_COL32(110, 170, 255, 255) : IM_COL32(20, 80, 200, 255);
    if (cut_by_column) {
        draw_cut_line(pos, colour, shown, room.drawn);
    } else {
        const std::string_view drawn = visible_part(pos.x, shown);
        window->DrawList->AddText(pos, colour, drawn.data(), drawn.data() + drawn.size());
        if (cut)
            window->DrawList->AddText(ImVec2(pos.x + shown_width, pos.y), colour, mark.data(),
                                      mark.data() + mark.size());
    }
    if (hovered || held) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float y = bb.Max.y - 1.0f;
        window->DrawList->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y), colour);
    }
    // A link that its column or the view's edge cuts reads whole on hover,
    // as every cut text does.
    whole_text_on_hover(text, always_whole || cut || cut_by_column || cut_by_clip(pos.x, size.x));
    return clicked;
}

}  // namespace

bool link_label(std::string_view text, int key) { return draw_link(text, key, false); }

// The address is the text: the one tooltip that shows a cut text whole names
// the target too, so a second one would show the address twice.
bool web_link(std::string_view url, int key) { return draw_link(url, key, true); }

void draw_cut_line(ImVec2 pos, ImU32 colour, std::string_view shown, float width) {
    // The draw list, not RenderText: a link is drawn, not logged, cut or not.
    const std::string_view mark = cut_mark();
    const float room = std::max(width - text_width(mark), 0.0f);
    const std::string_view seen = visible_part(pos.x, shown);
    ImFont* font = ImGui::GetFont();
    const char* fits = seen.data();
    const float shown_width =
        font->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, seen.data(), seen.data() + seen.size(), &fits).x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddText(pos, colour, seen.data(), fits);
    list->AddText(ImVec2(pos.x + shown_width, pos.y), colour, mark.data(), mark.data() + mark.size());
}

void text(std::string_view s) { shown_text(s); }

void hover_arrow(std::string_view name, std::string_view detail) {
    if (!ImGui::IsItemHovered()) return;
    // Both parts as far as a line shows them: formatted whole, a detail of
    // megabytes would be read through in every frame of the hover.
    const ShownLabel shown_name(name);
    const ShownLabel shown_detail(detail);
    std::string tip;
    tip.reserve(shown_name.view().size() + shown_detail.view().size() + 4);
    tip.append(shown_name.view()).append(" -> ").append(shown_detail.view());
    begin_tooltip();
    shown_text(tip);
    ImGui::EndTooltip();
}

void spinner(bool on_the_wire, float radius) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float line = ImGui::GetTextLineHeight();
    if (radius <= 0.0f) radius = line * 0.5f;
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size(radius * 2.0f, std::max(radius * 2.0f, line));
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, 0)) return;
    // The one drawing that moves with time: only a spinner in sight, while
    // its own request is out, keeps the loop drawing, at the rate it turns.
    // Another request out elsewhere is no reason: one that waits on nothing
    // (a reply held back until the data it needs comes) stands still. Its
    // angle moves in whole steps, so frames drawn between two steps draw
    // the same and the loop can tell it has settled.
    const bool turning = on_the_wire;
    if (turning) request_frame_after(kSpinnerStep);
    const ImVec2 centre(bb.GetCenter());
    const double steps = turning ? std::floor(ImGui::GetTime() / kSpinnerStep) : 0.0;
    const float start = static_cast<float>(std::fmod(steps * kSpinnerStep * 6.0, 2.0 * IM_PI));
    constexpr float kArc = IM_PI * 1.5f;
    window->DrawList->PathClear();
    window->DrawList->PathArcTo(centre, radius * 0.8f, start, start + kArc, 24);
    window->DrawList->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, std::max(1.5f, radius * 0.25f));
}

IdLabel::IdLabel(std::string_view text, std::string_view id) {
    // The toolkit measures and draws the caption part whole, every frame.
    // ImGui reads a label up to its first NUL byte: one inside the caption
    // (a name with "\u0000" in it) would cut off the "###" key as well and
    // leave an empty ID, which the toolkit aborts on.
    const ShownLabel shown(text.substr(0, text.find('\0')));
    text = shown.view();
    const auto made = fmt::format_to_n(buffer_.data(), buffer_.size() - 1, "{}###{}", text, id);
    if (made.size < buffer_.size()) {
        *made.out = '\0';
    } else {
        long_ = fmt::format("{}###{}", text, id);
    }
}

}  // namespace velk::ui
