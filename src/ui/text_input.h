#pragma once
// Text fields bound to std::string (the packaged ImGui has no stdlib helpers
// compiled in). The string grows as the operator types; no length limit.
#include <imgui.h>

#include <string>

namespace velk::ui {

// A single-line field; `label` follows ImGui's rules ("##filter" for no caption).
// True in the frame the text changed.
bool input_text(const char* label, std::string& text, ImGuiInputTextFlags flags = 0);

bool input_text_multiline(const char* label, std::string& text, ImVec2 size = {0, 0},
                          ImGuiInputTextFlags flags = 0);

}  // namespace velk::ui
