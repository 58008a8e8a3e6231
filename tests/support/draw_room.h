#pragma once
// What a frame handed the toolkit to draw: the most vertices and indices any
// window's draw list holds room for. ImGui reserves room for a whole text
// before it drops what the clip rectangle hides, so the room tells how much
// text reached it, not only what shows. Call after the frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace velk::test {

struct DrawRoom {
    int vertices = 0;
    int indices = 0;
};

inline DrawRoom draw_room() {
    DrawRoom room;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        room.vertices = std::max(room.vertices, w->DrawList->VtxBuffer.Capacity);
        room.indices = std::max(room.indices, w->DrawList->IdxBuffer.Capacity);
    }
    return room;
}

}  // namespace velk::test
