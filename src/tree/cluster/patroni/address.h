#pragma once
// Where a member's own REST interface is: the port of its reported URL and
// the host text that may go into a request URL. Plain functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::tree::cluster::patroni {

inline constexpr std::uint16_t kPatroniPort = 8009;

// The explicit port of `url`, else the default port of its scheme (ftp 21,
// http 80, https 443, ssh/scp/sftp 22, s3 443); 8009 when it has no scheme,
// an unknown one, or a port that is not a number up to 65535.
std::uint16_t api_port(std::string_view url);

// The member's host as it may stand between "http://" and ":<port>": a name
// or an IPv4 address as it is, an IPv6 address in brackets. None for text
// that would change the rest of the URL (a slash, "@", "?", "#", a blank).
std::optional<std::string> url_host(std::string_view host);

}  // namespace velk::tree::cluster::patroni
