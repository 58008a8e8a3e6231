/*
 * Runs ImGui without a window or a renderer: input is written straight into the io state, and the
 * NewFrame of the next frame turns it into hovers, presses and typed text. The input helpers
 * therefore alternate state changes with frames, and a change shows only in the frame after it.
 */
#include "support/gui_harness.h"

#include "app/fonts.h"

namespace velk::test {

GuiHarness::GuiHarness(ImVec2 display) {
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigInputTextCursorBlink = false;
    // Each ImGui key maps to itself, so key() can index KeysDown with an ImGuiKey.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    app::install_fonts(*io.Fonts);
    // NewFrame needs a built font atlas, and asking for the pixels builds it; the texture ID is a
    // mere placeholder.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
}

GuiHarness::~GuiHarness() { ImGui::DestroyContext(ctx_); }

void GuiHarness::frame(const std::function<void()>& draw) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::NewFrame();
    draw();
    ImGui::Render();
}

void GuiHarness::frames(int count, const std::function<void()>& draw) {
    for (int i = 0; i < count; ++i) frame(draw);
}

void GuiHarness::move_mouse(ImVec2 pos) { ImGui::GetIO().MousePos = pos; }
void GuiHarness::press_mouse(int button) { ImGui::GetIO().MouseDown[button] = true; }
void GuiHarness::release_mouse(int button) { ImGui::GetIO().MouseDown[button] = false; }

void GuiHarness::click(ImVec2 pos, const std::function<void()>& draw) {
    move_mouse(pos);
    frame(draw);
    press_mouse();
    frame(draw);
    release_mouse();
    frame(draw);
}

// The second press comes two frames after the first, 2/60 s or about 0.03 s, well within ImGui's
// default double-click time of 0.3 s.
void GuiHarness::double_click(ImVec2 pos, const std::function<void()>& draw) {
    click(pos, draw);
    press_mouse();
    frame(draw);
    release_mouse();
    frame(draw);
}

void GuiHarness::key(ImGuiKey key, const std::function<void()>& draw) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    frame(draw);
    io.KeysDown[key] = false;
    frame(draw);
}

void GuiHarness::type(std::string_view utf8, const std::function<void()>& draw) {
    ImGui::GetIO().AddInputCharactersUTF8(std::string(utf8).c_str());
    frame(draw);
}

void GuiHarness::activate(ImGuiID id, const std::function<void()>& draw) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::ActivateItem(id);
    // The first frame takes up the request; the second draws what the activation changed.
    frame(draw);
    frame(draw);
}

ImGuiID GuiHarness::id_in(std::string_view window, std::initializer_list<std::string_view> path) {
    ImGuiID seed = ImHashStr(window.data(), window.size());
    // Each part is hashed with the ID before it as seed, as ImGui's ID stack does, so the order of
    // the parts matters.
    for (std::string_view part : path) seed = ImHashStr(part.data(), part.size(), seed);
    return seed;
}

// Null until a window of that name has been drawn once.
ImGuiWindow* GuiHarness::window(std::string_view name) {
    return ImGui::FindWindowByName(std::string(name).c_str());
}

}  // namespace velk::test
