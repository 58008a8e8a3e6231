#include "support/text_capture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <tuple>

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

std::string drawn_glyphs(std::string_view prefix) {
    struct Uv {
        float u0, v0, u1, v1;
        bool operator<(const Uv& o) const { return std::tie(u0, v0, u1, v1) < std::tie(o.u0, o.v0, o.u1, o.v1); }
    };
    std::map<Uv, unsigned> glyphs;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphs.emplace(Uv{g.U0, g.V0, g.U1, g.V1}, g.Codepoint);
    std::string out;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || !std::string_view(window->Name).starts_with(prefix)) continue;
        // A glyph is a quad whose corners run (u0,v0) (u1,v0) (u1,v1) (u0,v1).
        const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i) {
            if (v[i + 1].uv.x != v[i + 2].uv.x || v[i + 1].uv.y != v[i].uv.y) continue;
            const auto found = glyphs.find(Uv{v[i].uv.x, v[i].uv.y, v[i + 2].uv.x, v[i + 2].uv.y});
            if (found == glyphs.end()) continue;
            char utf8[5] = {};
            ImTextCharToUtf8(utf8, found->second);
            out += utf8;
            i += 3;
        }
        out += '\n';
    }
    return out;
}

}  // namespace velk::test
