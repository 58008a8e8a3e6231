#pragma once
// Headless GUI harness: an ImGui context with the console's real fonts and no
// window. Tests run frames of the real drawing code and feed input the way
// ImGui 1.86 takes it (io.MousePos, io.MouseDown, io.KeysDown).
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <string_view>

namespace velk::test {

class GuiHarness {
public:
    explicit GuiHarness(ImVec2 display = {1280, 800});
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    // One frame: NewFrame, `draw`, Render.
    void frame(const std::function<void()>& draw);
    void frames(int count, const std::function<void()>& draw);

    // Mouse input for the next frames.
    void move_mouse(ImVec2 pos);
    void press_mouse(int button = 0);
    void release_mouse(int button = 0);
    // A click spans three frames: hover, press, release.
    void click(ImVec2 pos, const std::function<void()>& draw);
    void double_click(ImVec2 pos, const std::function<void()>& draw);

    // Presses (and in the next frame releases) a key of io.KeyMap.
    void key(ImGuiKey key, const std::function<void()>& draw);
    void type(std::string_view utf8, const std::function<void()>& draw);

    // Remotely activates the widget with `id` (button, checkbox, tree node) on
    // the next frame in which it is drawn, the way keyboard navigation would.
    void activate(ImGuiID id, const std::function<void()>& draw);

    // The ID that a widget labelled `label` gets inside the window `window`
    // (its ID stack given as the fixed keys pushed in between).
    static ImGuiID id_in(std::string_view window, std::initializer_list<std::string_view> path);

    static ImGuiWindow* window(std::string_view name);

    ImGuiContext* context() const { return ctx_; }

private:
    ImGuiContext* ctx_;
};

}  // namespace velk::test
