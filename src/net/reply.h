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
    std::string body;         // the bytes as received
};

struct HttpReply {
    Response response;
    std::optional<std::string> text;  // absent when the body is not valid UTF-8
};

// The error side is the transport's text ("Failed to connect to ...").
using Reply = std::expected<HttpReply, std::string>;

}  // namespace velk::net
