#include "support/text_capture.h"

#include <imgui.h>
#include <imgui_internal.h>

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

}  // namespace velk::test
