#include "app/style.h"

#include <initializer_list>

namespace velk::app {

ImGuiStyle build_style(void (*colours)(ImGuiStyle*)) {
    ImGuiStyle style;  // the toolkit's default sizes and spacing
    colours(&style);
    // Floating windows (settings, chat, login), popups and tooltips lie over
    // the navigator and the panels: the toolkit's slightly see-through
    // backgrounds would let the tree's lines show through their text.
    for (const ImGuiCol col : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_TitleBgCollapsed})
        style.Colors[col].w = 1.0f;
    style.FrameRounding = 4.0f;
    style.GrabRounding = 4.0f;
    style.TabRounding = 4.0f;
    style.PopupRounding = 4.0f;
    style.ScrollbarRounding = 4.0f;
    style.WindowRounding = 4.0f;
    style.ChildRounding = 4.0f;
    // Half of the active stroke (1.0) of the design's widget visuals.
    style.FrameBorderSize = 0.5f;
    return style;
}

ui::Visuals make_visuals() {
    ui::Visuals v;
    v.dark = build_style([](ImGuiStyle* s) { ImGui::StyleColorsDark(s); });
    v.light = build_style([](ImGuiStyle* s) { ImGui::StyleColorsLight(s); });
    v.dark_mode = true;
    return v;
}

}  // namespace velk::app
