#pragma once
// Clean-up of the texts an agent sends back: its "output" (and the status and
// body texts of failed HTTP replies) often arrive as a quoted, escaped string.
#include <string>
#include <string_view>

namespace velk::text {

// Strips every double quote at both ends, then undoes, in this order and each
// over the result of the one before, the escapes \" -> ", \n -> line feed and
// \t -> tab. Nothing else is undone: "\\n" keeps its first backslash, "\r" and
// "\u..." stay as they are.
std::string unescape_output(std::string_view text);

// The same for a text the caller hands over; reuses its storage.
std::string unescape_output_owned(std::string&& text);

}  // namespace velk::text
