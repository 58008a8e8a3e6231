#pragma once
// The strict JSON reader that every reply decoder uses. simdjson parses; this
// layer walks the DOM member by member, so it can refuse a repeated key,
// checks integer ranges exactly, reads records from an object or from their
// positional array form, accepts a field's alternative name, and words its
// errors the same way everywhere ("missing field `output`", "invalid type:
// map, expected a string", ...). Nothing here throws.
#include "json/value.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <type_traits>
#include <vector>

namespace velk::json {

// A parsed document. Owns the memory its values point into; movable,
// values stay valid across a move.
class Document {
public:
    // Parses `text`; invalid UTF-8 is a parse error as well.
    static Result<Document> parse(Text text);
    Value root() const { return root_; }
    // Whether arrays and objects anywhere in the document nest more than
    // `limit` deep (the outermost counts as the first level).
    bool nests_deeper_than(std::size_t limit) const;

private:
    // Hands the tape back for the next document on this thread: a fresh
    // one per reply would allocate and fault in its buffers every time.
    struct TapeReturn {
        void operator()(simdjson::dom::document* tape) const noexcept;
    };
    std::unique_ptr<simdjson::dom::document, TapeReturn> tape_;
    Value root_;
};

// How a value shows in an error: `integer `5``, `string "x"`, `map`, ...
std::string describe(Value value);
Error invalid_type(Value value, std::string_view expected);
Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
Error invalid_length(std::size_t length, std::string_view expected);
Error unknown_variant(std::string_view name, std::span<const std::string_view> variants);

// Typed reads. Integers must be whole and in range: 80.5, -1 for unsigned
// types, or 70000 for u16 are errors.
Result<std::string> read_string(Value value);
Result<bool> read_bool(Value value);
Result<std::uint8_t> read_u8(Value value);
Result<std::uint16_t> read_u16(Value value);
Result<std::uint32_t> read_u32(Value value);
Result<std::uint64_t> read_u64(Value value);
Result<std::int32_t> read_i32(Value value);
Result<std::int64_t> read_i64(Value value);
Result<double> read_f64(Value value);
Result<float> read_f32(Value value);

// The overload set that `field(name, member)` picks a reader from. Decoders
// add overloads for their own records (found by argument-dependent lookup).
inline std::optional<Error> read_into(Value v, std::string& out) {
    auto r = read_string(v);
    if (!r) return r.error();
    out = std::move(*r);
    return std::nullopt;
}
#define VELK_JSON_READ_INTO(T, fn)                                \
    inline std::optional<Error> read_into(Value v, T& out) {      \
        auto r = fn(v);                                           \
        if (!r) return r.error();                                 \
        out = *r;                                                 \
        return std::nullopt;                                      \
    }
VELK_JSON_READ_INTO(bool, read_bool)
VELK_JSON_READ_INTO(std::uint8_t, read_u8)
VELK_JSON_READ_INTO(std::uint16_t, read_u16)
VELK_JSON_READ_INTO(std::uint32_t, read_u32)
VELK_JSON_READ_INTO(std::uint64_t, read_u64)
VELK_JSON_READ_INTO(std::int32_t, read_i32)
VELK_JSON_READ_INTO(std::int64_t, read_i64)
VELK_JSON_READ_INTO(double, read_f64)
VELK_JSON_READ_INTO(float, read_f32)
#undef VELK_JSON_READ_INTO

// An optional member: null or absent leaves it empty.
template <class T>
std::optional<Error> read_into(Value v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return std::nullopt;
    }
    T inner{};
    if (auto e = read_into(v, inner)) return e;
    out = std::move(inner);
    return std::nullopt;
}

// A list: a JSON array of elements.
template <class T>
std::optional<Error> read_into(Value v, std::vector<T>& out) {
    simdjson::dom::array array;
    if (v.get_array().get(array)) return invalid_type(v, "a sequence");
    std::vector<T> items;
    items.reserve(array.size());
    for (Value element : array) {
        T item{};
        if (auto e = read_into(element, item)) return e;
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return std::nullopt;
}

// A list of records: a JSON array whose elements each read with `read`
// ((Value) -> Result<T>); the first element that does not read fails the list.
template <class Read>
auto read_list(Value v, Read read) -> Result<std::vector<typename std::invoke_result_t<Read&, Value>::value_type>> {
    using T = typename std::invoke_result_t<Read&, Value>::value_type;
    simdjson::dom::array array;
    if (v.get_array().get(array)) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> items;
    items.reserve(array.size());
    for (Value element : array) {
        auto item = read(element);
        if (!item) return std::unexpected(std::move(item.error()));
        items.push_back(std::move(*item));
    }
    return items;
}

// One field of a record: its name, an optional second name that the agent
// also uses, whether it must be present, and how its value is read.
template <class Read>
struct Field {
    std::string_view name;
    std::string_view alias;
    bool required;
    Read read;  // (Value) -> std::optional<Error>
};

template <class Read>
Field<Read> field_with(std::string_view name, Read read, bool required = true) {
    return {name, {}, required, std::move(read)};
}

// A field read into `out` with `read_into`.
template <class T>
auto field(std::string_view name, T& out, bool required = true) {
    return field_with(name, [&out](Value v) { return read_into(v, out); }, required);
}
// Absent leaves `out` as it is.
template <class T>
auto optional_field(std::string_view name, T& out) {
    return field(name, out, false);
}

template <class Read>
Field<Read> also(Field<Read> f, std::string_view alias) {
    f.alias = alias;
    return f;
}

struct RecordForm {
    // How the record is named in errors: "struct NodeId".
    std::string_view expecting;
    // Whether the positional array form is accepted.
    bool positional = true;
    // Whether a key the object repeats holds its last value (as a reader of
    // the whole value would see it) instead of being refused. A field given
    // under both of its names is refused either way.
    bool last_repeat_wins = false;
};

// Reads a record from an object (members in any order, unknown keys
// skipped, a field given twice, also under its second name, refused) or,
// when allowed, from an array whose elements are the fields in order
// (trailing optional fields may be left out, a surplus element is an error).
// On failure the outputs may hold part of the record: callers read into a
// scratch value and keep it only on success.
template <class... Read>
std::optional<Error> read_record(Value value, RecordForm form, Field<Read>... fields) {
    constexpr std::size_t n = sizeof...(Read);
    std::tuple<Field<Read>&...> all{fields...};
    std::array<bool, n> seen{};

    auto read_at = [&](std::size_t index, Value v) -> std::optional<Error> {
        std::optional<Error> result;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I == index ? (void)(result = std::get<I>(all).read(v)) : void()), ...);
        }(std::make_index_sequence<n>{});
        return result;
    };
    const std::array<std::string_view, n> names{fields.name...};
    const std::array<std::string_view, n> aliases{fields.alias...};
    const std::array<bool, n> required{fields.required...};

    if (value.is_object()) {
        simdjson::dom::object object;
        if (value.get_object().get(object)) return invalid_type(value, form.expecting);
        if (form.last_repeat_wins) {
            // Which name each field was met under (1 own, 2 alias) and its last value.
            std::array<std::uint8_t, n> under{};
            std::array<Value, n> last{};
            for (auto [key, member] : object) {
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint8_t name = key == names[i] ? 1 : (!aliases[i].empty() && key == aliases[i]) ? 2 : 0;
                    if (!name) continue;
                    if (under[i] && under[i] != name) return duplicate_field(names[i]);
                    under[i] = name;
                    last[i] = member;
                    break;
                }
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (!under[i]) {
                    if (required[i]) return missing_field(names[i]);
                    continue;
                }
                if (auto e = read_at(i, last[i])) return e;
            }
            return std::nullopt;
        }
        for (auto [key, member] : object) {
            std::size_t index = n;
            for (std::size_t i = 0; i < n; ++i) {
                if (key == names[i] || (!aliases[i].empty() && key == aliases[i])) {
                    index = i;
                    break;
                }
            }
            if (index == n) continue;
            if (seen[index]) return duplicate_field(names[index]);
            seen[index] = true;
            if (auto e = read_at(index, member)) return e;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (required[i] && !seen[i]) return missing_field(names[i]);
        return std::nullopt;
    }
    if (form.positional && value.is_array()) {
        simdjson::dom::array array;
        if (value.get_array().get(array)) return invalid_type(value, form.expecting);
        std::size_t i = 0;
        for (Value element : array) {
            if (i == n) return invalid_length(array.size(), "fewer elements in array");
            if (auto e = read_at(i, element)) return e;
            ++i;
        }
        for (std::size_t j = i; j < n; ++j)
            if (required[j]) return invalid_length(i, form.expecting);
        return std::nullopt;
    }
    return invalid_type(value, form.expecting);
}

// The member `name` of an object, or nothing (not an object, or absent).
std::optional<Value> member(Value object, std::string_view name);

}  // namespace velk::json
