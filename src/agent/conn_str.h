#pragma once
// The connection block sent as "conn_str": which kvb database a preset works
// on. The password never appears in its debug or log form.
#include "net/socket_address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::json {
class Writer;
}

namespace velk::agent {

struct ConnStr {
    std::string host;
    std::uint16_t port = 0;
    std::string dbname;
    std::string user;
    std::optional<std::string> password;

    bool operator==(const ConnStr&) const = default;

    // Host and port read from the node's address cell now; user "velk", no password.
    static ConnStr from_address(const net::SocketAddress& addr, std::string dbname);
    static ConnStr from_address(const net::AddressCell& addr, std::string dbname);

    // Whether this is what from_address(addr, dbname) gives, without making
    // it: a big database list applied again asks it of every database.
    bool is_from_address(const net::AddressCell& addr, std::string_view dbname) const;

    // {"host":…,"port":…,"dbname":…,"user":…[,"password":…]}
    void write(json::Writer& out) const;
    std::string to_json() const;
    // For logs: the password shows as "***" when one is set.
    std::string debug_string() const;
};

}  // namespace velk::agent
