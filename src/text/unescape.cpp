#include "text/unescape.h"

namespace velk::text {
namespace {

// One left-to-right pass replacing backslash + `from` by `to`, in place. A
// replaced pair is never looked at again, so "\\\\n" (backslash, backslash, n)
// turns into backslash + line feed: the first backslash only pairs with the
// second one, which is not followed by `from`.
void undo_escape(std::string& s, char from, char to) {
    std::size_t out = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == from) {
            s[out++] = to;
            i += 2;
        } else {
            s[out++] = s[i++];
        }
    }
    s.resize(out);
}

std::string_view trim_quotes(std::string_view text) {
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

void unescape_in_place(std::string& s) {
    undo_escape(s, '"', '"');
    undo_escape(s, 'n', '\n');
    undo_escape(s, 't', '\t');
}

}  // namespace

std::string unescape_output(std::string_view text) {
    std::string s(trim_quotes(text));
    unescape_in_place(s);
    return s;
}

std::string unescape_output_owned(std::string&& text) {
    std::string s = std::move(text);
    const std::string_view inner = trim_quotes(s);
    if (inner.empty()) {
        s.clear();
    } else if (inner.size() != s.size()) {
        const std::size_t offset = static_cast<std::size_t>(inner.data() - s.data());
        const std::size_t length = inner.size();
        s.erase(0, offset);
        s.resize(length);
    }
    unescape_in_place(s);
    return s;
}

}  // namespace velk::text
