#pragma once
// Text fields bound to std::string (the packaged ImGui has no stdlib helpers
// compiled in). The string grows as the operator types; no length limit.
#include <imgui.h>

#include <string>
#include <string_view>

namespace velk::ui {

// A single-line field; `label` follows ImGui's rules ("##filter" for no caption).
// True in the frame the text changed. The toolkit lays a field's text out
// whole every frame: a value longer than any field shows (one from a reply
// being edited) is shown read-only as far as a field shows it, and is left
// as it is.
bool input_text(const char* label, std::string& text, ImGuiInputTextFlags flags = 0);

// A read-only single-line field of `text` as far as any field shows it (a
// cut one ends in the cut mark), selectable for copying. `scratch` holds the
// copy the toolkit needs; the owner keeps it to spare an allocation a frame.
void read_only_field(const char* label, std::string_view text, std::string& scratch);

// A character the field is about to take, typed, pasted or the line break
// of Return: false keeps it out.
using CharFilter = bool (*)(ImWchar c);

bool input_text_multiline(const char* label, std::string& text, ImVec2 size = {0, 0},
                          ImGuiInputTextFlags flags = 0, CharFilter filter = nullptr);

}  // namespace velk::ui
