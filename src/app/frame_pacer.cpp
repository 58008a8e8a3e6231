#include "app/frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::app {

int FramePacer::wait_ms(std::uint64_t now_ms) const {
    if (frames_owed_ > 0 || settling_) return 0;
    if (!due_at_ms_) return kUntilEvent;
    if (*due_at_ms_ <= now_ms) return 0;
    return static_cast<int>(std::min<std::uint64_t>(*due_at_ms_ - now_ms, std::numeric_limits<int>::max()));
}

void FramePacer::on_event() {
    frames_owed_ = kSettleFrames;
    settling_ = true;
    since_event_ = 0;
}

void FramePacer::after_frame(const ui::FrameRequest& request, std::uint64_t now_ms, std::uint64_t digest) {
    ++since_event_;
    const bool same = last_digest_ == digest;
    last_digest_ = digest;
    frames_owed_ = std::max(frames_owed_ - 1, 0);
    if (settling_ && frames_owed_ == 0 && (same || since_event_ >= kMaxSettleFrames)) settling_ = false;
    // Asked at once: this frame's changes show in the next one, which may ask
    // again, and what follows settles as after an event.
    if (request.wanted) {
        frames_owed_ = std::max(frames_owed_, 1);
        settling_ = since_event_ < kMaxSettleFrames;
    }
    // Only the last frame's wish counts: it drew everything there is now.
    due_at_ms_.reset();
    if (request.due_in) {
        const double seconds = *request.due_in > 0.0 ? std::min(*request.due_in, 3600.0) : 0.0;
        due_at_ms_ = now_ms + static_cast<std::uint64_t>(std::ceil(seconds * 1000.0));
    }
}

}  // namespace velk::app
