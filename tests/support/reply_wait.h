#pragma once
// Waits (bounded) until a pending request's slot is filled, the way the GUI
// would poll it over several frames.
#include "agent/pending_request.h"
#include "net/client.h"

#include <chrono>
#include <functional>
#include <thread>

namespace velk::test {

inline const net::Reply* wait_for_reply(agent::PendingRequest& request,
                                        std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (const net::Reply* reply = request.poll()) return reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

// A late reply's completion has run once the shared client has no transfer
// left: the count drops only after a completion returns. Waiting for that,
// not for a guessed time, proves a dropped reply came and went.
inline bool wait_for_transfers_done(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (net::Client::shared().in_flight() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits (bounded by time, never by a count of polls) until `holds` is true,
// for state that another thread sets, such as a repaint request after a
// reply landed.
template <class Holds>
bool wait_until(Holds&& holds, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Draws frames until one starts and ends with no transfer out (every reply
// taken, and none of them led to another request) and `holds` holds, if
// given. False when that takes longer than `limit`.
inline bool frames_until_idle(const std::function<void()>& frame, const std::function<bool()>& holds = {},
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        const bool idle = net::Client::shared().in_flight() == 0;
        frame();
        if (idle && net::Client::shared().in_flight() == 0 && (!holds || holds())) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        if (!idle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace velk::test
