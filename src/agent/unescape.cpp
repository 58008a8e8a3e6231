/*
 * Turns quoted, escaped text into plain text by trimming quotes at both ends and then running one
 * replacement pass per escape.
 */
#include "agent/unescape.h"

namespace velk::agent {

namespace {

// Replaced characters are not scanned again within a pass. `from` must not be empty, or `i` would
// stop advancing.
std::string replace_all(std::string_view text, std::string_view from, char to) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, from.size(), from) == 0) {
            out.push_back(to);
            i += from.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

std::string unescape_output(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    std::string out = replace_all(text, "\\\"", '"');
    out = replace_all(out, "\\n", '\n');
    return replace_all(out, "\\t", '\t');
}

std::string unescape_output_owned(std::string text) { return unescape_output(text); }

}  // namespace velk::agent
