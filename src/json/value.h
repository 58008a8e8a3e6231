#pragma once
// Light declarations for headers that take or return parsed JSON without
// pulling in the whole reader (and simdjson) themselves.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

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

// How far past its end the parser reads a text.
inline constexpr std::size_t kParsePadding = 64;

// The bytes a parse reads. A view is copied into a padded buffer first; a
// std::string with room for the padding in its capacity is read where it
// lies, which saves a copy of a large reply. Only for passing to a parse: it
// does not keep a temporary string alive.
struct Text {
    Text(std::string_view text) : view(text) {}
    Text(const char* text) : view(text) {}
    Text(const std::string& text) : view(text), in_place(text.capacity() - text.size() >= kParsePadding) {}
    std::string_view view;
    bool in_place = false;
};

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace velk::json
