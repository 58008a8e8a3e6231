#pragma once
// When the event loop draws. The shell sets no timers: frames come after
// input and after a reply's repaint, until the layout has settled, and when
// a drawn frame asked for one (ui::FrameRequest): at once for drawing that
// settles, or after a while for a spinner in sight. A frame that asked for
// nothing and drew what the frame before it drew lets the loop sleep until
// the next event, however many requests are out. Pure bookkeeping over the
// times and draw digests given, so it is tested without SDL.
#include "ui/frame_request.h"

#include <cstdint>
#include <optional>

namespace velk::app {

class FramePacer {
public:
    // wait_ms: no limit, wait for the next event.
    static constexpr int kUntilEvent = -1;
    // Frames always drawn after each event: ImGui shows a window that just
    // appeared, or a table that just took new rows, a frame or two late, with
    // frames in between that may draw what the one before drew.
    static constexpr int kSettleFrames = 3;
    // After those, frames go on until one draws what the one before drew;
    // a layout that never settles is left after this many frames of an event.
    static constexpr int kMaxSettleFrames = 30;

    // Milliseconds to wait for an event before the next frame; 0: draw at once.
    int wait_ms(std::uint64_t now_ms) const;
    void on_event();
    // A frame drawn at `now_ms` asked for `request` and drew `digest`
    // (ui::draw_digest).
    void after_frame(const ui::FrameRequest& request, std::uint64_t now_ms, std::uint64_t digest);

private:
    int frames_owed_ = kSettleFrames;  // the first frames come unasked
    bool settling_ = true;
    int since_event_ = 0;
    std::optional<std::uint64_t> last_digest_;
    std::optional<std::uint64_t> due_at_ms_;
};

}  // namespace velk::app
