/*
 * Builds connection blocks from a node's address, tests a block against an address and writes it
 * out as JSON or as a masked log form. The two from_address overloads and is_from_address must
 * stay in step on the fixed user, the absent password and the form of an unset cell.
 */
#include "agent/conn_str.h"

#include "json/writer.h"

#include <fmt/format.h>

namespace velk::agent {

ConnStr ConnStr::from_address(const net::SocketAddress& addr, std::string dbname) {
    return ConnStr{addr.host, addr.port, std::move(dbname), "velk", std::nullopt};
}

ConnStr ConnStr::from_address(const net::AddressCell& addr, std::string dbname) {
    if (!addr) return ConnStr{{}, 0, std::move(dbname), "velk", std::nullopt};
    return from_address(*addr, std::move(dbname));
}

bool ConnStr::is_from_address(const net::AddressCell& addr, std::string_view name) const {
    // An unset cell matches only an empty host with port 0, which is the block from_address makes
    // for it.
    const bool same_place = addr ? host == addr->host && port == addr->port : host.empty() && port == 0;
    return same_place && dbname == name && user == "velk" && !password;
}

void ConnStr::write(json::Writer& out) const {
    out.begin_object();
    out.member("host", host).member("port", port).member("dbname", dbname).member("user", user);
    // Without a password the member is left out altogether; a password that is set but empty is
    // still written.
    if (password) out.member("password", *password);
    out.end_object();
}

std::string ConnStr::to_json() const {
    json::Writer out;
    write(out);
    return out.take();
}

std::string ConnStr::debug_string() const {
    return fmt::format("ConnStr {{ host: {:?}, port: {}, dbname: {:?}, user: {:?}, password: {} }}", host, port,
                       dbname, user, password ? "***" : "none");
}

}  // namespace velk::agent
