#pragma once
// A compact JSON writer for request bodies. Members come out exactly in the
// order they are written, with no whitespace, so a body's member order is the
// order of the code that writes it. Plain value type; any thread.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::json {

// Appends `text` as a JSON string literal: quotation mark, reverse solidus and
// control characters escaped, every other byte as it is.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

class Writer {
public:
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view name);

    Writer& string(std::string_view text);
    Writer& boolean(bool value);
    Writer& null();
    Writer& number(double value);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Writer& number(T value) {
        if constexpr (std::is_signed_v<T>)
            return signed_number(static_cast<std::int64_t>(value));
        else
            return unsigned_number(static_cast<std::uint64_t>(value));
    }
    // An already written JSON value (a nested body built elsewhere).
    Writer& raw(std::string_view json);

    // key + value in one call.
    Writer& member(std::string_view name, std::string_view text) { return key(name).string(text); }
    Writer& member(std::string_view name, const char* text) { return key(name).string(text); }
    Writer& member(std::string_view name, const std::string& text) { return key(name).string(text); }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Writer& member(std::string_view name, T value) {
        return key(name).number(value);
    }

    // Room for a body of about `bytes`, so that it is written without growing.
    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    Writer& signed_number(std::int64_t value);
    Writer& unsigned_number(std::uint64_t value);
    void before_value();

    std::string out_;
    // One flag per open object or array: true until its first element. A
    // request body nests two or three deep, and a big list's refresh writes
    // thousands of them: the first 64 levels are bits of one word, so a
    // body allocates nothing for them; deeper ones go on a vector.
    class Flags {
    public:
        bool empty() const { return depth_ == 0; }
        void push() {
            if (depth_ < 64)
                bits_ |= std::uint64_t{1} << depth_;
            else
                deeper_.push_back(true);
            ++depth_;
        }
        // Popping with nothing open does nothing, as the writer always did.
        void pop() {
            if (depth_ == 0) return;
            --depth_;
            if (depth_ >= 64) deeper_.pop_back();
        }
        // The innermost flag; only while something is open.
        bool top() const { return depth_ <= 64 ? (bits_ >> (depth_ - 1)) & 1 : deeper_.back(); }
        void clear_top() {
            if (depth_ <= 64)
                bits_ &= ~(std::uint64_t{1} << (depth_ - 1));
            else
                deeper_.back() = false;
        }

    private:
        std::uint64_t bits_ = 0;
        std::uint32_t depth_ = 0;
        std::vector<bool> deeper_;
    };
    Flags first_;
    bool after_key_ = false;
};

}  // namespace velk::json
