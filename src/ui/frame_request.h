#pragma once
// The frames a drawn frame asks for. The event loop draws only after events,
// so drawing that changes without one asks here. `request_frame`: one more
// frame at once, for drawing that settles over frames (a graph laid out once
// its windows have their sizes, then drawn at the new places); without it the
// last step would wait for the next movement of the pointer.
// `request_frame_after`: a frame once some time has passed, for drawing that
// moves with time (a spinner); what is not drawn asks for nothing, so a
// console whose requests are out but show no spinner sleeps until a reply or
// input comes. The loop owns the request and hands it to ImGui's IO, where
// widgets find it; where no loop installed one (a tool, a test running its
// own frames) asking does nothing. GUI thread only.
#include <optional>

namespace velk::ui {

struct FrameRequest {
    bool wanted = false;
    std::optional<double> due_in;  // seconds from this frame; the soonest asked
};

// Makes `request` the one of the current ImGui context (null removes it).
void install_frame_request(FrameRequest* request);
void request_frame();
void request_frame_after(double seconds);

}  // namespace velk::ui
