#include "ui/frame_request.h"

#include <imgui.h>

namespace velk::ui {

// ImGuiIO::UserData is free for the application; the loop's request is the only thing kept there.
void install_frame_request(FrameRequest* request) { ImGui::GetIO().UserData = request; }

void request_frame() {
    if (ImGui::GetCurrentContext() == nullptr) return;
    if (auto* request = static_cast<FrameRequest*>(ImGui::GetIO().UserData)) request->wanted = true;
}

}  // namespace velk::ui
