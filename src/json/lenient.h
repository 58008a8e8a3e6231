#pragma once
// Lenient member readers for records whose members must be present but whose
// values the agent may give in another type (null for a missing address, a
// number where a text was meant): the member never fails, it reads as the
// empty value. Presence and repeats are still checked by `read_record`.
#include "json/reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velk::json {

// A string's text; any other value gives the empty text.
void read_text_or_empty(Value v, std::string& out);
// A boolean; any other value gives false.
void read_bool_or_false(Value v, bool& out);
// A whole number that fits 64 unsigned bits; any other value gives 0.
void read_u64_or_zero(Value v, std::uint64_t& out);
// A whole number that fits 64 signed bits; any other value (also 12.0)
// gives 0.
void read_i64_or_zero(Value v, std::int64_t& out);
// Any number, integers converted; any other value gives 0.0.
void read_f64_or_zero(Value v, double& out);
// An array of strings; any other value, or one item that is not a string,
// gives the empty list.
void read_texts_or_empty(Value v, std::vector<std::string>& out);

template <class T>
auto lenient_field(std::string_view name, T& out) {
    return field_with(name, [&out](Value v) -> std::optional<Error> {
        if constexpr (std::is_same_v<T, std::string>)
            read_text_or_empty(v, out);
        else if constexpr (std::is_same_v<T, bool>)
            read_bool_or_false(v, out);
        else if constexpr (std::is_same_v<T, std::uint64_t>)
            read_u64_or_zero(v, out);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            read_i64_or_zero(v, out);
        else if constexpr (std::is_same_v<T, double>)
            read_f64_or_zero(v, out);
        else
            read_texts_or_empty(v, out);
        return std::nullopt;
    });
}

}  // namespace velk::json
