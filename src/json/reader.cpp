#include "json/reader.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace velk::json {

static_assert(kParsePadding >= simdjson::SIMDJSON_PADDING);

namespace {

// The parser's own buffers (a copy of the text when it is not read in place,
// and an index of its structure, four bytes per token) are needed only while
// it parses; the values live in the document's tape. One idle parser and one
// idle tape per thread are kept for the next reply, unless grown for an
// unusually large one: their buffers are several times the text's size.
constexpr std::size_t kMaxSpareCapacity = 16u << 20;

template <class T>
struct Spare {
    T* idle = nullptr;
    bool gone = false;
    ~Spare() {
        delete idle;
        idle = nullptr;
        gone = true;
    }
    T* take() { return idle ? std::exchange(idle, nullptr) : new T(); }
    void give_back(T* used) noexcept {
        if (!gone && !idle && used->capacity() <= kMaxSpareCapacity)
            idle = used;
        else
            delete used;
    }
};
thread_local Spare<simdjson::dom::parser> spare_parser;
thread_local Spare<simdjson::dom::document> spare_tape;

}  // namespace

void Document::TapeReturn::operator()(simdjson::dom::document* tape) const noexcept { spare_tape.give_back(tape); }

Result<Document> Document::parse(Text text) {
    Document doc;
    doc.tape_.reset(spare_tape.take());
    simdjson::dom::parser* parser = spare_parser.take();
    Value root;
    const auto error =
        parser->parse_into_document(*doc.tape_, text.view.data(), text.view.size(), !text.in_place).get(root);
    // Gone before the values are read: a large reply's index is as large as the text.
    spare_parser.give_back(parser);
    if (error) return fail(simdjson::error_message(error));
    doc.root_ = root;
    return doc;
}

bool Document::nests_deeper_than(std::size_t limit) const {
    // A walk over simdjson's tape, the flat form it parses into (documented
    // with the library, and walked the same way by its `dump_raw_tape`): one
    // 64-bit word per value with its type in the top byte, numbers followed
    // by a word that holds their value. It takes a step per value where a
    // scan of the text takes one per byte.
    const std::uint64_t* const tape = tape_->tape.get();
    const std::size_t end = static_cast<std::size_t>(tape[0] & simdjson::internal::JSON_VALUE_MASK);
    std::size_t depth = 0;
    for (std::size_t i = 1; i < end; ++i) {
        switch (static_cast<char>(tape[i] >> 56)) {
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}': --depth; break;
            case 'l':
            case 'u':
            case 'd': ++i; break;  // the value's own word is not a type
            default: break;
        }
    }
    return false;
}

std::string describe(Value value) {
    switch (value.type()) {
        case simdjson::dom::element_type::ARRAY: return "sequence";
        case simdjson::dom::element_type::OBJECT: return "map";
        case simdjson::dom::element_type::INT64: return fmt::format("integer `{}`", int64_t(value));
        case simdjson::dom::element_type::UINT64: return fmt::format("integer `{}`", uint64_t(value));
        case simdjson::dom::element_type::DOUBLE: return fmt::format("floating point `{}`", double(value));
        case simdjson::dom::element_type::STRING: {
            std::string out = "string \"";
            out += std::string_view(value);
            out += '"';
            return out;
        }
        case simdjson::dom::element_type::BOOL: return fmt::format("boolean `{}`", bool(value));
        case simdjson::dom::element_type::NULL_VALUE: return "null";
    }
    return "value";
}

Error invalid_type(Value value, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", describe(value), expected)};
}
Error missing_field(std::string_view name) { return {fmt::format("missing field `{}`", name)}; }
Error duplicate_field(std::string_view name) { return {fmt::format("duplicate field `{}`", name)}; }
Error invalid_length(std::size_t length, std::string_view expected) {
    return {fmt::format("invalid length {}, expected {}", length, expected)};
}
Error unknown_variant(std::string_view name, std::span<const std::string_view> variants) {
    std::string list;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (i) list += ", ";
        list += fmt::format("`{}`", variants[i]);
    }
    return {fmt::format("unknown variant `{}`, expected one of {}", name, list)};
}

Result<std::string> read_string(Value value) {
    std::string_view text;
    if (value.get_string().get(text)) return std::unexpected(invalid_type(value, "a string"));
    return std::string(text);
}

Result<bool> read_bool(Value value) {
    bool b = false;
    if (value.get_bool().get(b)) return std::unexpected(invalid_type(value, "a boolean"));
    return b;
}

namespace {

// Whole numbers only; the range check names the target type the way the
// decoders' texts do ("expected u16").
template <class T>
Result<T> read_integer(Value value, std::string_view type_name) {
    using Lim = std::numeric_limits<T>;
    const auto out_of_range = [&] {
        return fail(fmt::format("invalid value: {}, expected {}", describe(value), type_name));
    };
    switch (value.type()) {
        case simdjson::dom::element_type::INT64: {
            const std::int64_t v = int64_t(value);
            if constexpr (Lim::is_signed) {
                if (v < std::int64_t(Lim::min()) || v > std::int64_t(Lim::max())) return out_of_range();
            } else {
                if (v < 0 || std::uint64_t(v) > std::uint64_t(Lim::max())) return out_of_range();
            }
            return static_cast<T>(v);
        }
        case simdjson::dom::element_type::UINT64: {
            // simdjson uses this type only above the signed 64-bit range.
            const std::uint64_t v = uint64_t(value);
            if (v > std::uint64_t(Lim::max())) return out_of_range();
            return static_cast<T>(v);
        }
        default: return std::unexpected(invalid_type(value, type_name));
    }
}

}  // namespace

Result<std::uint8_t> read_u8(Value v) { return read_integer<std::uint8_t>(v, "u8"); }
Result<std::uint16_t> read_u16(Value v) { return read_integer<std::uint16_t>(v, "u16"); }
Result<std::uint32_t> read_u32(Value v) { return read_integer<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> read_u64(Value v) { return read_integer<std::uint64_t>(v, "u64"); }
Result<std::int32_t> read_i32(Value v) { return read_integer<std::int32_t>(v, "i32"); }
Result<std::int64_t> read_i64(Value v) { return read_integer<std::int64_t>(v, "i64"); }

Result<double> read_f64(Value value) {
    switch (value.type()) {
        case simdjson::dom::element_type::DOUBLE: return double(value);
        case simdjson::dom::element_type::INT64: return static_cast<double>(int64_t(value));
        case simdjson::dom::element_type::UINT64: return static_cast<double>(uint64_t(value));
        default: return std::unexpected(invalid_type(value, "f64"));
    }
}

Result<float> read_f32(Value value) {
    auto d = read_f64(value);
    if (!d) return std::unexpected(invalid_type(value, "f32"));
    return static_cast<float>(*d);
}

std::optional<Value> member(Value object, std::string_view name) {
    simdjson::dom::object obj;
    if (object.get_object().get(obj)) return std::nullopt;
    for (auto [key, value] : obj)
        if (key == name) return value;
    return std::nullopt;
}

}  // namespace velk::json
