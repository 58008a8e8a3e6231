#include "text/clipboard.h"

#include <imgui.h>

namespace velk::text {

std::expected<void, std::string> copy_to_clipboard(std::string_view text) {
    if (ImGui::GetCurrentContext() == nullptr) return std::unexpected(std::string("no GUI context"));
    const ImGuiIO& io = ImGui::GetIO();
    // The SDL backend installs its handler; SDL's own failures do not come
    // back through ImGui, so a missing handler is the one failure we can see.
    if (io.SetClipboardTextFn == nullptr) return std::unexpected(std::string("no clipboard"));
    // ImGui takes a zero-terminated text; an inner zero byte would cut it.
    const std::string copy(text);
    ImGui::SetClipboardText(copy.c_str());
    return {};
}

}  // namespace velk::text
