#include "app/pointer_feed.h"

#include <cfloat>

namespace velk::app {

void PointerFeed::on_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            known_ = inside_ = true;
            pos_ = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            buttons_ = event.motion.state;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            known_ = inside_ = true;
            pos_ = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN)
                buttons_ |= SDL_BUTTON(event.button.button);
            else
                buttons_ &= ~SDL_BUTTON(event.button.button);
            break;
        case SDL_WINDOWEVENT:
            // While a button is held SDL captures the pointer and keeps
            // reporting it outside the window, so a drag goes on there.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) inside_ = false;
            if (event.window.event == SDL_WINDOWEVENT_ENTER) inside_ = known_;
            break;
        default: break;
    }
}

void PointerFeed::apply(ImGuiIO& io) const {
    if (!known_) return;
    // A release outside the window ends the capture there without a crossing.
    const bool on_window = pos_.x >= 0.0f && pos_.y >= 0.0f && pos_.x < io.DisplaySize.x && pos_.y < io.DisplaySize.y;
    if (buttons_ != 0 || (inside_ && on_window))
        io.MousePos = pos_;
    else
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // The buttons as the events handed to this frame left them: SDL's own
    // state is that of the last event it queued, which may be a release this
    // frame has not reached yet, or a second press after it.
    // ImGui counts left, right, middle; SDL left, middle, right.
    constexpr int kSdlButton[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = (buttons_ & SDL_BUTTON(kSdlButton[b])) != 0;
}

}  // namespace velk::app
