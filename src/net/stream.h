#pragma once
// The streaming mode of the HTTP client: instead of one reply at the end, the
// caller's handler sees the response head, then every body piece as it is
// read, then the end of the body (an empty piece) or a failure at any point.
// The handler runs on the network thread, in order; returning Stop, or the
// caller setting the request's stop flag from any thread, ends the transfer
// without further events.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velk::net {

struct StreamHead {
    std::string url;
    long status = 0;
    std::string status_text;  // the reason phrase of the status line
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    bool success = false;     // status 200 to 299
};

// A run of body bytes exactly as read; empty marks the end of the body.
struct StreamPiece {
    std::string bytes;
};

struct StreamFailure {
    std::string text;
};

using StreamEvent = std::variant<StreamHead, StreamPiece, StreamFailure>;

enum class StreamControl { Continue, Stop };

using StreamHandler = std::function<StreamControl(StreamEvent&&)>;

namespace detail {
// Lets a stop reach a network thread that sleeps in its poll; outlives the
// client that made it, which clears it on the way down.
struct Waker {
    std::mutex mutex;
    std::function<void()> wake;
    void operator()() {
        std::lock_guard lock(mutex);
        if (wake) wake();
    }
};
}  // namespace detail

// One request's stop flag, shared by its owner and the network thread. Copies
// share the flag. Setting it is final; the transfer ends at the network
// thread's next turn, which the stop wakes at once.
class StreamStop {
public:
    StreamStop() : state_(std::make_shared<State>()) {}

    void stop() const {
        state_->stopped.store(true, std::memory_order_relaxed);
        std::shared_ptr<detail::Waker> waker;
        {
            std::lock_guard lock(state_->mutex);
            waker = state_->waker;
        }
        if (waker) (*waker)();
    }
    bool stopped() const { return state_->stopped.load(std::memory_order_relaxed); }
    bool same_flag(const StreamStop& other) const { return state_ == other.state_; }

    // Set by the client when the transfer starts.
    void attach(std::shared_ptr<detail::Waker> waker) const {
        std::lock_guard lock(state_->mutex);
        state_->waker = std::move(waker);
    }

private:
    struct State {
        std::atomic<bool> stopped{false};
        std::mutex mutex;
        std::shared_ptr<detail::Waker> waker;
    };
    std::shared_ptr<State> state_;
};

}  // namespace velk::net
