#pragma once
// The mark that stands where a request's data would be: a spinner while it
// runs (hover: the request's name), drawn still while its reply is in but
// kept back until what it needs is there, the "err" icon once it failed (hover:
// "<name> -> <detail>", or for an HTTP failure its name, status text and body
// on lines of their own). Every text is drawn as it is.
#include <optional>
#include <string_view>

namespace velk::ui {

// Pending: out on the wire; Held: its reply came and waits to be applied.
enum class RequestMark { None, Pending, Held, Failed, HttpFailed };

void request_mark(RequestMark mark, std::string_view name, std::string_view detail,
                  std::optional<std::string_view> body = std::nullopt);

}  // namespace velk::ui
