#pragma once
// The channel from a stream's handler on the network thread to the GUI: an
// unbounded queue of stream events. The GUI takes from it without waiting and
// can tell when every sending end is gone (the stream has ended); dropping
// the receiving end makes later sends fail quietly.
#include "net/stream.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velk::net {

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::deque<StreamEvent> queue;
    bool receiver_gone = false;
};
struct SenderToken {};
}  // namespace detail

// Copies are further sending ends of the same channel.
class StreamSender {
public:
    StreamSender(std::shared_ptr<detail::ChannelState> state, std::shared_ptr<detail::SenderToken> token)
        : state_(std::move(state)), token_(std::move(token)) {}

    // False when the receiving end is gone.
    bool send(StreamEvent event) const {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone) return false;
        state_->queue.push_back(std::move(event));
        return true;
    }

private:
    std::shared_ptr<detail::ChannelState> state_;
    std::shared_ptr<detail::SenderToken> token_;
};

class StreamReceiver {
public:
    StreamReceiver(std::shared_ptr<detail::ChannelState> state, std::weak_ptr<detail::SenderToken> token)
        : state_(std::move(state)), token_(std::move(token)) {}
    StreamReceiver(StreamReceiver&& other) noexcept = default;
    StreamReceiver& operator=(StreamReceiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
            token_ = std::move(other.token_);
        }
        return *this;
    }
    StreamReceiver(const StreamReceiver&) = delete;
    StreamReceiver& operator=(const StreamReceiver&) = delete;
    ~StreamReceiver() { release(); }

    std::optional<StreamEvent> try_take() {
        if (!state_) return std::nullopt;
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        StreamEvent e = std::move(state_->queue.front());
        state_->queue.pop_front();
        return e;
    }
    bool senders_gone() const { return token_.expired(); }

private:
    void release() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->queue.clear();
    }
    std::shared_ptr<detail::ChannelState> state_;
    std::weak_ptr<detail::SenderToken> token_;
};

inline std::pair<StreamSender, StreamReceiver> make_stream_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    auto token = std::make_shared<detail::SenderToken>();
    std::weak_ptr<detail::SenderToken> weak = token;
    return {StreamSender(state, std::move(token)), StreamReceiver(state, std::move(weak))};
}

}  // namespace velk::net
