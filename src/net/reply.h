#pragma once
// What an HTTP exchange hands back: the response, with its body as text when
// the bytes are valid UTF-8, or the transport's error text.
#include <expected>
#include <optional>
#include <string>

namespace velk::net {

struct Response {
    long status = 0;
    std::string status_text;  // the reason phrase of the status line
    // The bytes as received when they are not valid UTF-8; when they are,
    // they moved into `text` and this is empty (a reply is held once).
    std::string body;
};

struct HttpReply {
    Response response;
    // The body, when it is valid UTF-8, with room after it for the JSON
    // parser's padding; absent otherwise.
    std::optional<std::string> text;
};

// The error side is the transport's text ("Failed to connect to ...").
using Reply = std::expected<HttpReply, std::string>;

}  // namespace velk::net
