#include "support/text_capture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <tuple>
#include <vector>

namespace velk::test {

std::string capture_text(const std::function<void()>& draw) {
    // Depth 0: tree nodes keep their own open state instead of opening for the log.
    ImGui::LogToBuffer(0);
    draw();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    std::string out(g.LogBuffer.begin(), g.LogBuffer.end());
    ImGui::LogFinish();
    // The log opens with a line break when the first item sits below the
    // window's first line; callers compare from the first text on.
    const std::size_t first = out.find_first_not_of('\n');
    return first == std::string::npos ? std::string() : out.substr(first);
}

namespace {

struct Glyph {
    unsigned codepoint;
    ImVec2 top_left;
    ImVec2 bottom_right;
};

// Every glyph that the active windows named `prefix`... drew in the last
// frame, window by window, with a line break (code point '\n') after each.
std::vector<Glyph> glyphs_drawn(std::string_view prefix) {
    struct Uv {
        float u0, v0, u1, v1;
        bool operator<(const Uv& o) const { return std::tie(u0, v0, u1, v1) < std::tie(o.u0, o.v0, o.u1, o.v1); }
    };
    std::map<Uv, unsigned> glyphs;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphs.emplace(Uv{g.U0, g.V0, g.U1, g.V1}, g.Codepoint);
    std::vector<Glyph> out;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || !std::string_view(window->Name).starts_with(prefix)) continue;
        // A glyph is a quad whose corners run (u0,v0) (u1,v0) (u1,v1) (u0,v1).
        const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i) {
            if (v[i + 1].uv.x != v[i + 2].uv.x || v[i + 1].uv.y != v[i].uv.y) continue;
            const auto found = glyphs.find(Uv{v[i].uv.x, v[i].uv.y, v[i + 2].uv.x, v[i + 2].uv.y});
            if (found == glyphs.end()) continue;
            out.push_back({found->second, v[i].pos, v[i + 2].pos});
            i += 3;
        }
        out.push_back({'\n', {}, {}});
    }
    return out;
}

}  // namespace

std::string drawn_glyphs(std::string_view prefix) {
    std::string out;
    for (const Glyph& g : glyphs_drawn(prefix)) {
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, g.codepoint);
        out += utf8;
    }
    return out;
}

std::optional<ImVec2> drawn_text_at(std::string_view prefix, std::string_view text) {
    const std::optional<ImRect> box = drawn_text_box(prefix, text);
    return box ? std::optional<ImVec2>(box->Min) : std::nullopt;
}

std::optional<ImRect> drawn_text_box(std::string_view prefix, std::string_view text) {
    const std::vector<Glyph> drawn = glyphs_drawn(prefix);
    std::vector<unsigned> wanted;
    for (const char* at = text.data(); at < text.data() + text.size();) {
        unsigned c = 0;
        const int used = ImTextCharFromUtf8(&c, at, text.data() + text.size());
        if (used <= 0) break;
        at += used;
        wanted.push_back(c);
    }
    if (wanted.empty()) return std::nullopt;
    for (std::size_t i = 0; i + wanted.size() <= drawn.size(); ++i) {
        std::size_t n = 0;
        while (n < wanted.size() && drawn[i + n].codepoint == wanted[n]) ++n;
        if (n != wanted.size()) continue;
        ImRect box(drawn[i].top_left, drawn[i].bottom_right);
        for (std::size_t k = i; k < i + n; ++k) box.Add(ImRect(drawn[k].top_left, drawn[k].bottom_right));
        return box;
    }
    return std::nullopt;
}

std::optional<ImRect> drawn_glyphs_box(std::string_view prefix, const ImRect& area) {
    std::optional<ImRect> box;
    for (const Glyph& g : glyphs_drawn(prefix)) {
        if (g.codepoint == '\n' || !area.Contains(g.top_left)) continue;
        const ImRect glyph(g.top_left, g.bottom_right);
        if (box) box->Add(glyph);
        else box = glyph;
    }
    return box;
}

}  // namespace velk::test

namespace velk::test {

bool shows_whole_on_hover(GuiHarness& gui, const std::function<void()>& draw, std::string_view prefix,
                          std::string_view text) {
    std::string glyphs;
    for (const char c : text)
        if (c != ' ') glyphs += c;
    gui.frame(draw);
    // The first few glyphs: the rest of a cut text is not drawn.
    // Its longest start that was drawn: a cut text may show a few glyphs only.
    std::optional<ImVec2> at;
    for (std::size_t n = std::min<std::size_t>(glyphs.size(), 8); n >= 2 && !at; --n)
        at = drawn_text_at(prefix, std::string_view(glyphs).substr(0, n));
    if (!at) return false;
    gui.move_mouse({at->x + 2.0f, at->y + 3.0f});
    gui.frames(3, draw);
    const bool whole = drawn_glyphs("##Tooltip").find(glyphs) != std::string::npos;
    gui.move_mouse({-FLT_MAX, -FLT_MAX});
    gui.frames(2, draw);
    return whole;
}

}  // namespace velk::test
