#include "ui/keyboard_nav.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>

namespace velk::ui {
namespace {

// Tells the hook apart from any other of the context.
constexpr ImGuiID kOwner = 0x7665'6c6b;  // "velk"

bool key_down(ImGuiKey key) {
    const int index = ImGui::GetIO().KeyMap[key];
    return index >= 0 && ImGui::GetIO().KeysDown[index];
}

// First in NewFrame, after the platform's input and before navigation reads
// it. The count lives in the hook, which the context owns.
void at_frame_start(ImGuiContext* ctx, ImGuiContextHook* hook) {
    hook->UserData = reinterpret_cast<void*>(static_cast<std::intptr_t>(ctx->OpenPopupStack.Size));
    // io.NavInputs is cleared by EndFrame, so the press holds for this
    // frame only, and navigation tells press, repeat and hold apart as it
    // does for Space.
    if (key_down(ImGuiKey_Enter) || key_down(ImGuiKey_KeyPadEnter)) ctx->IO.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

const ImGuiContextHook* own_hook() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiContextHook& hook : g.Hooks)
        if (hook.Owner == kOwner && hook.Type == ImGuiContextHookType_NewFramePre) return &hook;
    return nullptr;
}

}  // namespace

void install_keyboard_nav() {
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    if (own_hook() != nullptr) return;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Owner = kOwner;
    hook.Callback = at_frame_start;
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
}

int popups_at_frame_start() {
    const ImGuiContextHook* hook = own_hook();
    if (hook == nullptr) return -1;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(hook->UserData));
}

NavActivation take_nav_activation() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    NavActivation taken{{g.NavActivateId, g.NavActivateDownId, g.NavActivatePressedId, g.NavActivateInputId}};
    g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = g.NavActivateInputId = 0;
    return taken;
}

void give_back_nav_activation(const NavActivation& taken) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavActivateId = taken.ids[0];
    g.NavActivateDownId = taken.ids[1];
    g.NavActivatePressedId = taken.ids[2];
    g.NavActivateInputId = taken.ids[3];
}

}  // namespace velk::ui
