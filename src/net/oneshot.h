#pragma once
// The one-shot reply slot: the only hand-over between the network thread and
// the GUI. The sending end (network thread) puts exactly one value; the
// receiving end (GUI thread) polls without blocking and, once filled, yields
// the same value on every poll. Dropping the receiving end discards a value
// that comes later.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velk::net {

namespace detail {
template <class T>
struct SlotState {
    std::mutex mutex;
    std::optional<T> value;
    std::atomic<bool> filled{false};
    std::atomic<bool> receiver_gone{false};
};
}  // namespace detail

template <class T>
class SlotSender {
public:
    SlotSender() = default;
    explicit SlotSender(std::shared_ptr<detail::SlotState<T>> state) : state_(std::move(state)) {}

    // Puts the value unless one was put before or the receiver is gone.
    // Returns whether it was kept.
    bool send(T value) {
        if (!state_) return false;
        auto state = std::exchange(state_, nullptr);
        if (state->receiver_gone.load(std::memory_order_acquire)) return false;
        {
            std::lock_guard lock(state->mutex);
            state->value.emplace(std::move(value));
        }
        state->filled.store(true, std::memory_order_release);
        return true;
    }
    bool receiver_alive() const { return state_ && !state_->receiver_gone.load(std::memory_order_acquire); }

private:
    std::shared_ptr<detail::SlotState<T>> state_;
};

template <class T>
class SlotReceiver {
public:
    SlotReceiver() = default;
    explicit SlotReceiver(std::shared_ptr<detail::SlotState<T>> state) : state_(std::move(state)) {}
    SlotReceiver(SlotReceiver&&) noexcept = default;
    SlotReceiver& operator=(SlotReceiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
            local_ = std::move(other.local_);
        }
        return *this;
    }
    SlotReceiver(const SlotReceiver&) = delete;
    SlotReceiver& operator=(const SlotReceiver&) = delete;
    ~SlotReceiver() { release(); }

    // The value once it is there, else null. Never blocks on the sender.
    const T* poll() {
        if (local_) return local_.get();
        if (!state_ || !state_->filled.load(std::memory_order_acquire)) return nullptr;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->value) local_ = std::make_unique<T>(std::move(*state_->value));
        }
        state_.reset();
        return local_.get();
    }
    bool is_ready() { return poll() != nullptr; }
    // Whether a sender is still to put its value: false once it is there
    // (taken or not), and for a receiver that never had a sender.
    bool is_waiting() const { return !local_ && state_ && !state_->filled.load(std::memory_order_acquire); }

private:
    void release() {
        if (state_) state_->receiver_gone.store(true, std::memory_order_release);
        state_.reset();
    }
    std::shared_ptr<detail::SlotState<T>> state_;
    // The value, moved here on the first successful poll. Held apart: most
    // receivers wait empty in their fields, and a reply is large.
    std::unique_ptr<T> local_;
};

template <class T>
std::pair<SlotSender<T>, SlotReceiver<T>> make_slot() {
    auto state = std::make_shared<detail::SlotState<T>>();
    return {SlotSender<T>(state), SlotReceiver<T>(state)};
}

}  // namespace velk::net
