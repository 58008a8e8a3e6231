#pragma once
// What a frame handed the toolkit to draw: the most vertices and indices any
// window's draw list holds room for. ImGui reserves room for a whole text
// before it drops what the clip rectangle hides, so the room tells how much
// text reached it, not only what shows. Call after the frame.
#include "ui/shown_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace velk::test {

struct DrawRoom {
    int vertices = 0;
    int indices = 0;
};

// Room enough for what the bounded helpers hand over (a shown line reserves
// four vertices and six indices a byte, and the buffers grow by half);
// a text of megabytes handed whole takes a hundred times more.
inline constexpr int kBoundedVertices = static_cast<int>(16 * ui::kShownLineBytes);
inline constexpr int kBoundedIndices = static_cast<int>(24 * ui::kShownLineBytes);

inline DrawRoom draw_room() {
    DrawRoom room;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        room.vertices = std::max(room.vertices, w->DrawList->VtxBuffer.Capacity);
        room.indices = std::max(room.indices, w->DrawList->IdxBuffer.Capacity);
    }
    return room;
}

}  // namespace velk::test
