/*
 * Builds JSON text by appending to one string, adding commas and colons as the calls come. Values,
 * keys and opening brackets first pass through before_value, which decides on the comma from a
 * stack of flags for the open containers. The caller pairs begin and end calls and writes a key
 * before each member's value; nothing here checks that.
 */
#include "json/writer.h"

#include <fmt/format.h>

#include <cmath>

namespace velk::json {

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        // Unsigned, because UTF-8 bytes from 0x80 up are negative where char is signed and would
        // pass the test below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

// Writes the comma due before a value or key. In an array, 1 finds the flag true and clears it,
// then 2 finds it false, giving [1,2. At top level no comma is written.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (first_.empty()) return;
    if (!first_.top()) out_.push_back(',');
    first_.clear_top();
}

Writer& Writer::begin_object() {
    before_value();
    out_.push_back('{');
    first_.push();
    return *this;
}

Writer& Writer::end_object() {
    out_.push_back('}');
    first_.pop();
    return *this;
}

Writer& Writer::begin_array() {
    before_value();
    out_.push_back('[');
    first_.push();
    return *this;
}

Writer& Writer::end_array() {
    out_.push_back(']');
    first_.pop();
    return *this;
}

Writer& Writer::key(std::string_view name) {
    before_value();
    append_quoted(out_, name);
    out_.push_back(':');
    // The comma went before the name, so the member's value must skip that step.
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text) {
    before_value();
    append_quoted(out_, text);
    return *this;
}

Writer& Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

Writer& Writer::number(double value) {
    before_value();
    // JSON has no NaN or infinity; null is what other writers put there too.
    if (!std::isfinite(value))
        out_ += "null";
    else
        fmt::format_to(std::back_inserter(out_), "{}", value);
    return *this;
}

Writer& Writer::signed_number(std::int64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
    return *this;
}

Writer& Writer::unsigned_number(std::uint64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
    return *this;
}

Writer& Writer::raw(std::string_view json) {
    before_value();
    out_ += json;
    return *this;
}

}  // namespace velk::json
