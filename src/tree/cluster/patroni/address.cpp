/*
 * Derives the port and the host text for reaching a member's REST interface from what the member
 * list reports. The two results are independent: api_port cuts a URL down step by step and always
 * ends with some port, while url_host accepts or rejects a bare host against a fixed set of
 * characters. The caller joins both into a request address.
 */
#include "tree/cluster/patroni/address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace velk::tree::cluster::patroni {

namespace {

struct SchemePort {
    std::string_view scheme;
    std::uint16_t port;
};

constexpr std::array<SchemePort, 7> kSchemePorts{{
    {"ftp", 21}, {"http", 80}, {"https", 443}, {"ssh", 22}, {"scp", 22}, {"sftp", 22}, {"s3", 443}}};

bool is_scheme_char(char c) {
    // The cast is needed because the cctype functions are undefined for negative char values,
    // which bytes above 127 can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const SchemePort& entry : kSchemePorts)
        if (iequals(entry.scheme, scheme)) return entry.port;
    return std::nullopt;
}

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool is_ipv6_char(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }

}  // namespace

std::uint16_t api_port(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(url[0])) ||
        !std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char))
        return kPatroniPort;
    // value_or fills in the port for an unknown scheme, so `fallback` holds a value at each
    // dereference below.
    const std::optional<std::uint16_t> fallback = default_port(url.substr(0, colon)).value_or(kPatroniPort);
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return *fallback;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information may contain a colon itself: in "u:p@h" the text after the last colon would
    // otherwise be taken for the port.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // The port follows the last colon that is not inside an IPv6 literal.
    const std::size_t bracket = authority.rfind(']');
    // In "[::1]:8010" the bracket is at 4 and the last colon at 5, so the port is 8010. In "[::1]"
    // the last colon is at 2, inside the literal, and the scheme's port is used.
    const std::size_t port_colon = authority.rfind(':');
    if (port_colon == std::string_view::npos || (bracket != std::string_view::npos && port_colon < bracket))
        return *fallback;
    const std::string_view digits = authority.substr(port_colon + 1);
    if (digits.empty()) return *fallback;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text such as "80a", and `ec` reports digits too large for
    // unsigned. A bad port gives kPatroniPort, not the scheme's default.
    if (ec != std::errc() || end != digits.data() + digits.size() || value > 65535) return kPatroniPort;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::string> url_host(std::string_view host) {
    if (host.empty()) return std::nullopt;
    // Text already in brackets is returned unchanged if its inside passes; "[]" fails the size
    // test and is then refused by is_name_char.
    if (host.front() == '[' && host.back() == ']' && host.size() > 2) {
        const std::string_view inner = host.substr(1, host.size() - 2);
        if (std::ranges::all_of(inner, is_ipv6_char)) return std::string(host);
        return std::nullopt;
    }
    if (host.find(':') != std::string_view::npos) {
        // A colon outside brackets is accepted only as part of an IPv6 address: "::1" becomes
        // "[::1]", while "db-1:80" is refused because of the "-".
        if (std::ranges::all_of(host, is_ipv6_char)) return "[" + std::string(host) + "]";
        return std::nullopt;
    }
    if (std::ranges::all_of(host, is_name_char)) return std::string(host);
    return std::nullopt;
}

}  // namespace velk::tree::cluster::patroni
