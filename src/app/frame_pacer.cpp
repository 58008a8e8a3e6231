#include "app/frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::app {

int FramePacer::wait_ms(std::uint64_t now_ms) const {
    if (frames_wanted_ > 0) return 0;
    if (!due_at_ms_) return kUntilEvent;
    if (*due_at_ms_ <= now_ms) return 0;
    return static_cast<int>(std::min<std::uint64_t>(*due_at_ms_ - now_ms, std::numeric_limits<int>::max()));
}

void FramePacer::after_frame(const ui::FrameRequest& request, std::uint64_t now_ms) {
    // Asked at once: this frame's changes show in the next one, which may ask again.
    if (request.wanted) frames_wanted_ = std::max(frames_wanted_, 2);
    frames_wanted_ = std::max(frames_wanted_ - 1, 0);
    // Only the last frame's wish counts: it drew everything there is now.
    due_at_ms_.reset();
    if (request.due_in) {
        const double seconds = *request.due_in > 0.0 ? std::min(*request.due_in, 3600.0) : 0.0;
        due_at_ms_ = now_ms + static_cast<std::uint64_t>(std::ceil(seconds * 1000.0));
    }
}

}  // namespace velk::app
