#include "ui/sideways_row.h"

#include "ui/frame_request.h"
#include "ui/scope.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace velk::ui {

void SidewaysRow::draw(const char* id, FunctionRef<void()> controls) {
    Child row(id, ImVec2(0.0f, height()), false, ImGuiWindowFlags_HorizontalScrollbar);
    if (row) controls();
    const bool scrolls = ImGui::GetCurrentWindow()->ScrollbarX;
    // The row takes its new height in the next frame.
    if (scrolls != scrolls_) request_frame();
    scrolls_ = scrolls;
}

float SidewaysRow::height() const {
    return ImGui::GetFrameHeight() + (scrolls_ ? ImGui::GetStyle().ScrollbarSize : 0.0f);
}

}  // namespace velk::ui
