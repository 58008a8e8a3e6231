/*
 * Lets ImGui edit a std::string in place: an editable field passes the string's own buffer with a
 * Bound on the stack, and the callback resizes the string through it while the ImGui call runs. A
 * single-line value over kShownLineBytes goes through a bounded read-only copy instead; the
 * multiline field has no such switch.
 */
#include "ui/text_input.h"

#include "ui/shown_text.h"

namespace velk::ui {
namespace {

struct Bound {
    std::string* text;
    CharFilter filter;
};

// ImGui edits a char buffer in place; on growth it asks us to resize, and the
// string's own buffer (always zero-terminated) is handed back.
int bound_callback(ImGuiInputTextCallbackData* data) {
    const auto* bound = static_cast<const Bound*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        bound->text->resize(static_cast<std::size_t>(data->BufTextLen));
        // Read after the resize, which may have moved the buffer.
        data->Buf = bound->text->data();
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
        return bound->filter(data->EventChar) ? 0 : 1;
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
    Bound bound{&text, nullptr};
    // The + 1 counts the terminator, so ImGui may fill the whole capacity before the string has to
    // grow.
    return ImGui::InputText(label, text.data(), text.capacity() + 1, flags, bound_callback, &bound);
}

bool input_text_multiline(const char* label, std::string& text, ImVec2 size, ImGuiInputTextFlags flags,
                          CharFilter filter) {
    flags |= ImGuiInputTextFlags_CallbackResize;
    if (filter != nullptr) flags |= ImGuiInputTextFlags_CallbackCharFilter;
    Bound bound{&text, filter};
    return ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size, flags, bound_callback, &bound);
}

}  // namespace velk::ui
