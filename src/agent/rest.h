#pragma once
// The plain REST sender of the cluster panels and their member address pool.
// The reply is not an agent envelope: callers read status and body themselves.
// GUI thread only.
#include "agent/pending_request.h"
#include "net/repaint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::agent {

// `method`: 0 GET, 1 POST, 2 DELETE, 3 PATCH. The URL is base + "/" + path,
// the body is empty; `field` is replaced (a late reply of the old one is
// discarded).
void send_rest_request(std::string_view base, const net::RepaintContext& repaint, std::uint8_t method,
                       std::string_view path, std::optional<PendingRequest>& field);

// A cluster's member addresses, the one in use and the failed attempts since
// the last success.
struct ConnPool {
    std::vector<std::string> ips;
    std::uint64_t current = 0;
    std::uint64_t attempts = 0;

    // Moves to the next address (wrapping; 0 for an empty list) and counts the attempt.
    void next();
    // The address in use; empty text when `current` lies beyond the list.
    std::string_view address() const;
    // "ConnPool { ips: [\"http://a:1\"], current: 0, attempts: 0 }"
    std::string debug_string() const;
};

}  // namespace velk::agent
