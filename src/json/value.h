#pragma once
// Light declarations for headers that take or return parsed JSON without
// pulling in the whole reader (and simdjson) themselves.
#include <expected>
#include <string>

namespace simdjson::dom {
class element;
}

namespace velk::json {

// A parsed JSON value: a view into a `Document`, valid while it lives.
using Value = simdjson::dom::element;

// A reader failure. Displays as its text; shown where the data would be.
struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace velk::json
