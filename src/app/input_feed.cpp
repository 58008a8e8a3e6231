#include "app/input_feed.h"

#include <imgui_impl_sdl.h>

#include <optional>

namespace velk::app {
namespace {

constexpr Uint16 kModifiers = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI;

bool is_key(const SDL_Event& event) { return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP; }

bool is_button(const SDL_Event& event) {
    return event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
}

Uint16 modifiers_of(const SDL_Event& event) { return static_cast<Uint16>(event.key.keysym.mod & kModifiers); }

bool closes(const SDL_Event& event) {
    if (event.type == SDL_QUIT) return true;
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
}

}  // namespace

bool InputFeed::receive(const SDL_Event& event) {
    queue_.push_back(event);
    return closes(event);
}

// What a frame of ImGui 1.86 can tell apart: a key's press is seen only if
// the key is down at the frame's start, a character typed with Ctrl held is
// dropped, a click is judged where the pointer is at the frame's start, and
// a tab or other overlapping item counts as hovered, and a plot takes the
// wheel from the page around it, only once a frame has had the pointer over
// it (a pointer moved onto a tab and pressed in one batch left the tab
// unopened; a wheel turned with the move onto a plot scrolled the page). Nor
// can a widget tell whether a key came before or after the frame's
// characters: ImGui's fields take the characters first, the code editor the
// keys first, so a BackSpace after a typed "b" removed the character before
// it. So a key press does not follow characters in a frame, except the
// press of a key whose own character comes next (a letter, a digit, Space),
// which acts on nothing else and keeps a typed burst at a frame a
// character. An event that one of these would misread after what the frame
// already took waits for the next frame.
bool InputFeed::admits(const Taken& taken, const SDL_Event& event, const SDL_Event* next) const {
    if (is_key(event)) {
        const SDL_Scancode key = event.key.keysym.scancode;
        if (key < 0 || key >= SDL_NUM_SCANCODES) return true;
        const bool down = event.type == SDL_KEYDOWN;
        const bool changes = ImGui::GetIO().KeysDown[key] != down;
        if (changes && taken.key_changed[key]) return false;  // its first change would never be seen
        if (modifiers_of(event) != mods_ && (taken.pressed || taken.typed)) return false;
        if (!changes || !down) return true;
        const bool types = next != nullptr && next->type == SDL_TEXTINPUT;
        return !taken.pressed && (!taken.typed || types);
    }
    if (event.type == SDL_TEXTINPUT) return !taken.pressed;
    if (is_button(event)) return !taken.pressed && !taken.typed && !taken.moved;
    if (event.type == SDL_MOUSEMOTION) return !taken.clicked;
    if (event.type == SDL_MOUSEWHEEL) return !taken.pressed && !taken.moved;
    return true;
}

void InputFeed::hand(Taken& taken, const SDL_Event& event) {
    ImGuiIO& io = ImGui::GetIO();
    bool key_change = false;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    if (is_key(event)) {
        key = event.key.keysym.scancode;
        key_change = key >= 0 && key < SDL_NUM_SCANCODES && io.KeysDown[key] != (event.type == SDL_KEYDOWN);
    }
    const Uint32 buttons_before = pointer_.buttons();
    const std::optional<ImVec2> pos_before = pointer_.position();
    ImGui_ImplSDL2_ProcessEvent(&event);
    pointer_.on_event(event);
    if (is_key(event)) {
        if (key_change) {
            taken.key_changed[key] = true;
            if (event.type == SDL_KEYDOWN) taken.pressed = true;
        }
        // The backend reads the modifiers from SDL's keyboard state, which
        // is already that of the last event SDL queued, not of this one.
        mods_ = modifiers_of(event);
        io.KeyShift = (mods_ & KMOD_SHIFT) != 0;
        io.KeyCtrl = (mods_ & KMOD_CTRL) != 0;
        io.KeyAlt = (mods_ & KMOD_ALT) != 0;
        io.KeySuper = (mods_ & KMOD_GUI) != 0;
    } else if (event.type == SDL_TEXTINPUT) {
        taken.typed = true;
    } else if (is_button(event) && pointer_.buttons() != buttons_before) {
        taken.pressed = taken.clicked = true;
    }
    const std::optional<ImVec2> pos = pointer_.position();
    if (pos && (!pos_before || pos->x != pos_before->x || pos->y != pos_before->y)) taken.moved = true;
}

bool InputFeed::start_frame() {
    Taken taken;
    std::size_t count = 0;
    while (count < queue_.size()) {
        const SDL_Event* next = count + 1 < queue_.size() ? &queue_[count + 1] : nullptr;
        if (!admits(taken, queue_[count], next)) break;
        hand(taken, queue_[count++]);
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    ImGui_ImplSDL2_NewFrame();
    pointer_.apply(ImGui::GetIO());
    return count > 0;
}

}  // namespace velk::app
