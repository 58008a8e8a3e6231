#pragma once
// One more frame after this one, for drawing that settles over frames (a
// graph laid out once its windows have their sizes, then drawn at the new
// places). The event loop draws only after events, so without this the last
// step would wait for the next movement of the pointer. The loop owns the
// request and hands it to ImGui's IO, where widgets find it; where no loop
// installed one (a tool, a test running its own frames) asking does nothing.
// GUI thread only.

namespace velk::ui {

struct FrameRequest {
    bool wanted = false;
};

// Makes `request` the one of the current ImGui context (null removes it).
void install_frame_request(FrameRequest* request);
void request_frame();

}  // namespace velk::ui
