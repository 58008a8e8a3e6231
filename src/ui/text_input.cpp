#include "ui/text_input.h"

#include "ui/shown_text.h"

namespace velk::ui {
namespace {

// ImGui edits a char buffer in place; on growth it asks us to resize, and the
// string's own buffer (always zero-terminated) is handed back.
int resize_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

}  // namespace

void read_only_field(const char* label, std::string_view text, std::string& scratch) {
    scratch.assign(ShownLabel(text).view());
    ImGui::InputText(label, scratch.data(), scratch.size() + 1, ImGuiInputTextFlags_ReadOnly);
}

bool input_text(const char* label, std::string& text, ImGuiInputTextFlags flags) {
    if (text.size() > kShownLineBytes) {
        std::string scratch;
        read_only_field(label, text, scratch);
        return false;
    }
    flags |= ImGuiInputTextFlags_CallbackResize;
    return ImGui::InputText(label, text.data(), text.capacity() + 1, flags, resize_callback, &text);
}

bool input_text_multiline(const char* label, std::string& text, ImVec2 size, ImGuiInputTextFlags flags) {
    flags |= ImGuiInputTextFlags_CallbackResize;
    return ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size, flags, resize_callback, &text);
}

}  // namespace velk::ui
