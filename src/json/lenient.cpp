/*
 * Each reader tries the typed read and, when it fails, drops the error and stores the empty value,
 * so nothing `out` held before survives.
 */
#include "json/lenient.h"

namespace velk::json {

void read_text_or_empty(Value v, std::string& out) {
    std::string_view text;
    // `get` returns an error code, so a true result means the value is not a string.
    if (v.get_string().get(text)) {
        out.clear();
        return;
    }
    out.assign(text);
}

void read_bool_or_false(Value v, bool& out) {
    bool b = false;
    out = v.get_bool().get(b) ? false : b;
}

void read_u64_or_zero(Value v, std::uint64_t& out) {
    auto r = read_u64(v);
    out = r ? *r : 0;
}

void read_i64_or_zero(Value v, std::int64_t& out) {
    auto r = read_i64(v);
    out = r ? *r : 0;
}

void read_f64_or_zero(Value v, double& out) {
    auto r = read_f64(v);
    out = r ? *r : 0.0;
}

void read_texts_or_empty(Value v, std::vector<std::string>& out) {
    out.clear();
    simdjson::dom::array array;
    if (v.get_array().get(array)) return;
    out.reserve(array.size());
    for (Value item : array) {
        std::string_view text;
        // One wrong item discards the texts already gathered: ["a", 1] gives an empty list.
        if (item.get_string().get(text)) {
            out.clear();
            return;
        }
        out.emplace_back(text);
    }
}

}  // namespace velk::json
