#include "ui/frame_request.h"

#include <imgui.h>

#include <algorithm>

namespace velk::ui {
namespace {

FrameRequest* installed() {
    if (ImGui::GetCurrentContext() == nullptr) return nullptr;
    return static_cast<FrameRequest*>(ImGui::GetIO().UserData);
}

}  // namespace

// ImGuiIO::UserData is free for the application; the loop's request is the only thing kept there.
void install_frame_request(FrameRequest* request) { ImGui::GetIO().UserData = request; }

void request_frame() {
    if (auto* request = installed()) request->wanted = true;
}

void request_frame_after(double seconds) {
    if (auto* request = installed()) request->due_in = std::min(request->due_in.value_or(seconds), seconds);
}

}  // namespace velk::ui
