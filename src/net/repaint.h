#pragma once
// A handle that asks the GUI loop for a new frame. Copies share one target;
// `request_repaint` may be called from any thread (the network thread does,
// when a reply lands in its slot).
#include <functional>
#include <memory>

namespace velk::net {

class RepaintContext {
public:
    RepaintContext() = default;
    explicit RepaintContext(std::function<void()> wake)
        : wake_(std::make_shared<const std::function<void()>>(std::move(wake))) {}

    void request_repaint() const {
        if (wake_ && *wake_) (*wake_)();
    }
    explicit operator bool() const { return wake_ != nullptr; }
    bool same_target(const RepaintContext& other) const { return wake_ == other.wake_; }

private:
    std::shared_ptr<const std::function<void()>> wake_;
};

}  // namespace velk::net
