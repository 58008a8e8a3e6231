/*
 * Walks a parsed value recursively and appends its text to one shared string, so nested values
 * need no temporary strings of their own. Arrays keep their element order, while object members
 * are gathered and sorted before any is written. Numbers that parsed as floating point go through
 * a separate step that keeps them distinguishable from integers.
 */
#include "json/compact.h"

#include "json/writer.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::json {

namespace {

void append_double(std::string& out, double value) {
    if (!std::isfinite(value)) {  // not from a parsed text, but never invalid JSON
        out += "null";
        return;
    }
    const std::size_t start = out.size();
    fmt::format_to(std::back_inserter(out), "{}", value);
    // Viewed only after the append, which may move the buffer, and limited to the new characters
    // so that an `e` or a point already in `out` is not found.
    const std::string_view written(out.data() + start, out.size() - start);
    const std::size_t e = written.find('e');
    if (e != std::string_view::npos) {
        // The plus sign goes: 1e20 is formatted as "1e+20" and ends as "1e20".
        if (e + 1 < written.size() && written[e + 1] == '+') out.erase(start + e + 1, 1);
    } else if (written.find('.') == std::string_view::npos) {
        // 1.0 is formatted as "1", which would read back as an integer.
        out += ".0";  // stays a float when read back
    }
}

}  // namespace

void append_compact_sorted(std::string& out, Value value) {
    using simdjson::dom::element_type;
    switch (value.type()) {
        case element_type::ARRAY: {
            out.push_back('[');
            bool first = true;
            simdjson::dom::array array;
            if (value.get_array().get(array)) array = {};
            for (Value element : array) {
                if (!first) out.push_back(',');
                first = false;
                append_compact_sorted(out, element);
            }
            out.push_back(']');
            return;
        }
        case element_type::OBJECT: {
            std::vector<std::pair<std::string_view, Value>> members;
            simdjson::dom::object object;
            if (value.get_object().get(object)) object = {};
            members.reserve(object.size());
            for (auto [key, member] : object) members.emplace_back(key, member);
            // Stability keeps equal keys in document order, which the loop below relies on:
            // {"b":1,"a":2,"b":3} sorts to a:2, b:1, b:3 and is written as {"a":2,"b":3}.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            out.push_back('{');
            bool first = true;
            for (std::size_t i = 0; i < members.size(); ++i) {
                // Of a run of equal keys the last one stands.
                if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
                // The index can't decide the comma, since the first members may have been skipped
                // as repeats.
                if (!first) out.push_back(',');
                first = false;
                append_quoted(out, members[i].first);
                out.push_back(':');
                append_compact_sorted(out, members[i].second);
            }
            out.push_back('}');
            return;
        }
        // The switch has already matched the type, so the unchecked reads from here on can't meet
        // another one.
        case element_type::INT64: fmt::format_to(std::back_inserter(out), "{}", value.get_int64().value_unsafe()); return;
        case element_type::UINT64: fmt::format_to(std::back_inserter(out), "{}", value.get_uint64().value_unsafe()); return;
        case element_type::DOUBLE: append_double(out, value.get_double().value_unsafe()); return;
        case element_type::STRING: append_quoted(out, value.get_string().value_unsafe()); return;
        case element_type::BOOL: out += value.get_bool().value_unsafe() ? "true" : "false"; return;
        case element_type::NULL_VALUE: out += "null"; return;
    }
    out += "null";
}

std::string compact_sorted(Value value) {
    std::string out;
    append_compact_sorted(out, value);
    return out;
}

}  // namespace velk::json
