#pragma once
// A node's address: the host its requests go to and the server port its
// connection blocks carry. Lives in a shared cell so that the nodes built
// under one node see a change of it at their next request. GUI thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace velk::net {

struct SocketAddress {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const SocketAddress&) const = default;
};

using AddressCell = std::shared_ptr<SocketAddress>;

inline AddressCell make_address(std::string host = {}, std::uint16_t port = 0) {
    return std::make_shared<SocketAddress>(SocketAddress{std::move(host), port});
}

}  // namespace velk::net
