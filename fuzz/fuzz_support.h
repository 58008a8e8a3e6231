#pragma once
// Shared pieces of the fuzz targets: invariant checks that abort loudly (a
// finding), the input as text, and a quiet log so that error paths run at
// full speed.
#include "agent/pending_request.h"
#include "log/log.h"
#include "net/client.h"
#include "net/oneshot.h"
#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#define VELK_FUZZ_CHECK(cond)                                                              \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "fuzz invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace velk::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Readers log their failures; the filter drops them before any formatting.
inline void quiet_log() { log::init("off", "never"); }

// Nodes built from fuzzed rows send their refresh requests to whatever
// addresses the input names: a target must never reach the network, so the
// shared client takes nothing (those requests stay pending, unanswered).
inline void offline() { net::Client::shared().shutdown(); }

}  // namespace velk::fuzz

// The start-up of a target that needs nothing but quiet logs and no network.
#define VELK_FUZZ_QUIET_OFFLINE_START()                  \
    extern "C" int LLVMFuzzerInitialize(int*, char***) { \
        velk::fuzz::quiet_log();                         \
        velk::fuzz::offline();                           \
        return 0;                                        \
    }

namespace velk::fuzz {

// A reader's outcome: a value, or an error with a text that says something.
template <class R>
void check_outcome(const R& result) {
    if (!result) VELK_FUZZ_CHECK(!result.error().text.empty());
}
template <class E>
void check_error(const E& error) {
    if (error) VELK_FUZZ_CHECK(!error->text.empty());
}

// A request whose status-200 reply carrying `body` has come, handed over as
// the client does: its text only when the body is UTF-8.
inline agent::PendingRequest answered(std::string name, std::string_view body) {
    net::HttpReply http;
    http.response = net::Response{200, "OK", std::string(body)};
    if (text::is_valid_utf8(body)) http.text = std::string(body);
    auto [sender, receiver] = net::make_slot<net::Reply>();
    sender.send(net::Reply(std::move(http)));
    return agent::PendingRequest{std::move(name), std::nullopt, std::move(receiver), 1};
}

}  // namespace velk::fuzz
