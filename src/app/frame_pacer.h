#pragma once
// When the event loop draws. The shell sets no timers: a frame comes after
// input, after a reply's repaint, and when a drawn frame asked for one
// (ui::FrameRequest): at once for drawing that settles, or after a while for
// a spinner in sight. A frame that asked for nothing lets the loop sleep until
// the next event, however many requests are out. Pure bookkeeping over the
// times given, so it is tested without SDL.
#include "ui/frame_request.h"

#include <cstdint>
#include <optional>

namespace velk::app {

class FramePacer {
public:
    // wait_ms: no limit, wait for the next event.
    static constexpr int kUntilEvent = -1;
    // Frames drawn after each event, so that ImGui settles (hover, the layout
    // of a window that just appeared).
    static constexpr int kSettleFrames = 3;

    // Milliseconds to wait for an event before the next frame; 0: draw at once.
    int wait_ms(std::uint64_t now_ms) const;
    void on_event() { frames_wanted_ = kSettleFrames; }
    // A frame drawn at `now_ms` asked for `request`.
    void after_frame(const ui::FrameRequest& request, std::uint64_t now_ms);

private:
    int frames_wanted_ = kSettleFrames;  // the first frames come unasked
    std::optional<std::uint64_t> due_at_ms_;
};

}  // namespace velk::app
