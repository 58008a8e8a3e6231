#include "app/pointer_feed.h"

#include <imgui_impl_sdl.h>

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
    // SDL's button state and its button events come from the same source on
    // every driver; the events are kept so that both halves of a drag agree.
    for (int b = 0; b < 3; ++b)
        if (buttons_ & SDL_BUTTON(b + 1)) io.MouseDown[b] = true;
}

bool feed_event(PointerFeed& pointer, const SDL_Event& event) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    pointer.on_event(event);
    if (event.type == SDL_QUIT) return true;
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
}

void new_platform_frame(const PointerFeed& pointer) {
    ImGui_ImplSDL2_NewFrame();
    pointer.apply(ImGui::GetIO());
}

}  // namespace velk::app
