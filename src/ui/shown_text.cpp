#include "ui/shown_text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

namespace velk::ui {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Up to this size a text is measured and drawn whole in every frame, as
// the toolkit does: it costs little, and the key below would cost as much.
constexpr std::size_t kMeasuredEachFrameBytes = 1024;

// What a kept width was measured from. A text changed in place keeps its
// address and size only when its bytes are replaced one for one, which a
// sample of them from its start, middle and end tells in nearly every case;
// a width missed in the rest is a scroll extent a few glyphs off, never a
// text cut short, as the text drawn is cut by what is seen, not by it.
ImGuiID width_key(std::string_view shown) {
    constexpr std::size_t kSample = 8;
    const ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const void* data = shown.data();
    const std::size_t length = shown.size();
    char key[sizeof data + sizeof length + sizeof font + sizeof size + 3 * kSample];
    char* at = key;
    const auto put = [&at](const void* from, std::size_t n) {
        std::memcpy(at, from, n);
        at += n;
    };
    put(&data, sizeof data);
    put(&length, sizeof length);
    put(&font, sizeof font);
    put(&size, sizeof size);
    put(shown.data(), kSample);
    put(shown.data() + length / 2, kSample);
    put(shown.data() + length - kSample, kSample);
    return ImHashData(key, sizeof key, 0x51d7u);
}

}  // namespace

std::string_view shown_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // A code point is at most four bytes: three continuation bytes back at
    // most, so a run of stray continuation bytes is cut where the limit is.
    for (int back = 0; back < 3 && end > 0 && is_continuation(text[end]); ++back) --end;
    if (is_continuation(text[end])) end = limit;
    return text.substr(0, end);
}

std::string_view cut_mark() {
    const ImFont* font = ImGui::GetFont();
    if (font != nullptr && font->EllipsisChar == 0x2026) return "\xE2\x80\xA6";
    return "...";
}

ShownLabel::ShownLabel(std::string_view text) : text_(shown_line(text)) {
    if (text_.size() == text.size()) return;
    cut_.reserve(text_.size() + 3);
    cut_.append(text_);
    cut_.append(cut_mark());
}

float text_width(std::string_view shown) {
    // Outside a window (a measure taken between frames) there is no storage
    // to keep it in.
    if (shown.size() < kMeasuredEachFrameBytes || ImGui::GetCurrentContext()->CurrentWindow == nullptr)
        return ImGui::CalcTextSize(shown.data(), shown.data() + shown.size(), false).x;
    // A few slots a window, chosen by the key: a text built anew in every
    // frame (a tooltip's) takes a slot over and over instead of growing the
    // storage by one entry a frame.
    constexpr ImGuiID kSlots = 32;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = width_key(shown) | 1u;  // never an empty slot's 0
    const ImGuiID slot = ImHashStr("##kept_text_widths") + 2 * (key % kSlots);
    if (storage->GetInt(slot, 0) == static_cast<int>(key)) return storage->GetFloat(slot + 1);
    const float width = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size(), false).x;
    storage->SetInt(slot, static_cast<int>(key));
    storage->SetFloat(slot + 1, width);
    return width;
}

std::string_view visible_part(float x, std::string_view shown) {
    if (shown.size() < kMeasuredEachFrameBytes || ImGui::GetCurrentContext()->LogEnabled) return shown;
    const float room = ImGui::GetWindowDrawList()->GetClipRectMax().x - x;
    if (room <= 0.0f) return shown.substr(0, 0);
    const char* end = shown.data() + shown.size();
    const char* stop = end;
    ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, shown.data(), end, &stop);
    if (stop < end) {
        unsigned int c = 0;
        stop += ImTextCharFromUtf8(&c, stop, end);
    }
    return shown.substr(0, static_cast<std::size_t>(stop - shown.data()));
}

float shown_line_width(std::string_view line, bool cut) {
    const std::string_view shown = shown_line(line);
    float width = text_width(shown);
    if (cut || shown.size() < line.size()) {
        const std::string_view mark = cut_mark();
        width += ImGui::CalcTextSize(mark.data(), mark.data() + mark.size(), false).x;
    }
    return width;
}

float draw_shown_line(ImVec2 pos, std::string_view line, bool cut) {
    const std::string_view shown = shown_line(line);
    float width = text_width(shown);
    const std::string_view drawn = visible_part(pos.x, shown);
    ImGui::RenderText(pos, drawn.data(), drawn.data() + drawn.size(), false);
    if (cut || shown.size() < line.size()) {
        const std::string_view mark = cut_mark();
        ImGui::RenderText(ImVec2(pos.x + width, pos.y), mark.data(), mark.data() + mark.size(), false);
        width += ImGui::CalcTextSize(mark.data(), mark.data() + mark.size(), false).x;
    }
    return width;
}

bool first_line_label(std::string_view text) {
    const std::string_view head = shown_line(text);
    const std::size_t end = head.find('\n');
    const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool more = end != std::string_view::npos || head.size() < text.size();
    if (window->SkipItems) return more;
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    const ImVec2 size(shown_line_width(line), ImGui::GetTextLineHeight());
    ImGui::ItemSize(size, 0.0f);
    if (ImGui::ItemAdd(ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)), 0)) draw_shown_line(pos, line);
    return more;
}

ImVec2 tooltip_room() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 display = ImGui::GetMainViewport()->Size;
    return {std::max(0.0f, display.x - 2.0f * (style.DisplaySafeAreaPadding.x + style.WindowPadding.x)),
            std::max(0.0f, display.y - 2.0f * (style.DisplaySafeAreaPadding.y + style.WindowPadding.y))};
}

std::size_t wrapped_lines_end(std::string_view text, float wrap_width, std::size_t lines) {
    if (lines == 0) return 0;
    // The walk of ImFont::CalcTextSizeA, counting lines instead of
    // measuring them, so that the prefix found lays out as it was counted.
    const ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* s = begin;
    const char* eol = nullptr;
    float line_width = 0.0f;
    std::size_t done = 0;  // lines ended so far
    while (s < end) {
        if (eol == nullptr) {
            eol = font->CalcWordWrapPositionA(scale, s, end, wrap_width - line_width);
            // Too narrow for anything: the toolkit shows one byte a line.
            if (eol == s) ++eol;
        }
        if (s >= eol) {
            // A wrap: the line ends before the blanks the toolkit skips.
            if (++done == lines) return static_cast<std::size_t>(s - begin);
            line_width = 0.0f;
            eol = nullptr;
            while (s < end) {
                const char c = *s;
                if (ImCharIsBlankA(c)) {
                    ++s;
                } else {
                    if (c == '\n') ++s;
                    break;
                }
            }
            continue;
        }
        unsigned int c = static_cast<unsigned char>(*s);
        if (c < 0x80)
            ++s;
        else
            s += ImTextCharFromUtf8(&c, s, end);
        // The toolkit stops at a NUL byte.
        if (c == 0) return static_cast<std::size_t>(s - 1 - begin);
        if (c == '\n') {
            if (++done == lines) return static_cast<std::size_t>(s - begin);
            line_width = 0.0f;
            continue;
        }
        if (c == '\r') continue;
        line_width += font->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
    }
    return text.size();
}

void tooltip_text(std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 room = tooltip_room();
    // In the window's own coordinates, as ImGui takes a wrap position.
    float wrap_at = std::min(ImGui::GetFontSize() * 40.0f, style.WindowPadding.x + room.x);
    if (window->DC.TextWrapPos > 0.0f) wrap_at = std::min(wrap_at, window->DC.TextWrapPos);
    const float wrap_width = std::max(1.0f, window->Pos.x + wrap_at - window->DC.CursorPos.x);
    const float line_h = ImGui::GetTextLineHeight();
    const float room_left = room.y - (window->DC.CursorPos.y - window->DC.CursorStartPos.y);
    if (room_left < line_h) return;

    const std::string_view head = shown_prefix(text, kShownWrappedBytes);
    std::size_t end = wrapped_lines_end(head, wrap_width, static_cast<std::size_t>(room_left / line_h));
    const bool cut = end < head.size() || head.size() < text.size();
    if (cut) {
        // The mark takes a line of its own below the lines kept.
        const float for_lines = room_left - line_h - style.ItemSpacing.y;
        end = for_lines < line_h ? 0 : wrapped_lines_end(head, wrap_width, static_cast<std::size_t>(for_lines / line_h));
    }
    ImGui::PushTextWrapPos(wrap_at);
    // An empty text keeps its line, as the toolkit's label gives it.
    if (end > 0 || head.empty()) ImGui::TextUnformatted(head.data(), head.data() + end);
    if (cut) {
        const std::string_view mark = cut_mark();
        ImGui::TextUnformatted(mark.data(), mark.data() + mark.size());
    }
    ImGui::PopTextWrapPos();
}

void shown_text(std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    if (window->Flags & ImGuiWindowFlags_Tooltip) {
        tooltip_text(text);
        return;
    }
    // Wrapped, the toolkit lays out and draws every glyph it is given.
    const bool wrapped = window->DC.TextWrapPos >= 0.0f;
    if (text.size() <= (wrapped ? kShownWrappedBytes : kShownLineBytes)) {
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        return;
    }
    if (wrapped) {
        const std::string_view shown = shown_prefix(text, kShownWrappedBytes);
        ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
        if (shown.size() < text.size()) {
            const std::string_view mark = cut_mark();
            ImGui::TextUnformatted(mark.data(), mark.data() + mark.size());
        }
        return;
    }
    const std::string_view scanned = shown_prefix(text, kShownTextBytes);
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    const float line_h = ImGui::GetTextLineHeight();
    const float clip_top = window->ClipRect.Min.y;
    const float clip_bottom = window->ClipRect.Max.y;
    // ImGui's log (copying a window's text) takes every line, as its own
    // labels give it.
    const bool logging = ImGui::GetCurrentContext()->LogEnabled;
    float width = 0.0f;
    std::size_t lines = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = scanned.find('\n', at);
        const std::string_view line = scanned.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const bool last = end == std::string_view::npos || lines + 1 == kShownLines;
        // The last line drawn ends in the mark when anything of the text
        // follows it unshown.
        const bool cut = last && (end != std::string_view::npos ? end + 1 < text.size() : scanned.size() < text.size());
        const float y = pos.y + static_cast<float>(lines) * line_h;
        if (logging || (y + line_h >= clip_top && y <= clip_bottom)) width = std::max(width, draw_shown_line(ImVec2(pos.x, y), line, cut));
        ++lines;
        if (last) break;
        at = end + 1;
    }
    const ImVec2 size(width, static_cast<float>(lines) * line_h);
    ImGui::ItemSize(size, 0.0f);
    ImGui::ItemAdd(ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)), 0);
}

}  // namespace velk::ui
