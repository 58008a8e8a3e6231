/*
 * Sends bodiless HTTP requests and steps through a list of addresses. The two halves of a slot
 * link request and caller: the callback keeps the sender, and the caller's field gets the receiver
 * to read the reply from.
 */
#include "agent/rest.h"

#include "log/log.h"
#include "net/client.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace velk::agent {

void send_rest_request(std::string_view base, const net::RepaintContext& repaint, std::uint8_t method,
                       std::string_view path, std::optional<PendingRequest>& field) {
    auto [sender, receiver] = net::make_slot<net::Reply>();
    std::string url;
    url.reserve(base.size() + 1 + path.size());
    url.append(base).append("/").append(path);
    // Logged before the URL is moved into the request.
    log::debug("velk::agent", "{} {}", net::method_name(method), url);
    net::HttpRequest request{method, std::move(url), {"Accept: */*", "Content-Type: application/json"}, {}};
    net::Client::shared().start(std::move(request), [repaint, sender = std::move(sender)](net::Reply reply) mutable {
        on_rest_fetch_done(repaint, sender, std::move(reply));
    });
    field = PendingRequest{std::string(path), std::nullopt, std::move(receiver), method};
}

void ConnPool::next() {
    // With three addresses, current 2 wraps to 0. The empty check avoids a modulo by zero.
    current = ips.empty() ? 0 : (current + 1) % ips.size();
    ++attempts;
    log::warn("velk::agent", "New Current: {}", current);
}

std::string_view ConnPool::address() const { return current < ips.size() ? std::string_view(ips[current]) : ""; }

std::string ConnPool::debug_string() const {
    return fmt::format("ConnPool {{ ips: {}, current: {}, attempts: {} }}", ips, current, attempts);
}

}  // namespace velk::agent
