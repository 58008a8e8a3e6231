#pragma once
// Puts a text on the desktop's clipboard through the GUI toolkit (SDL behind
// it). GUI thread only, inside or between frames.
#include <expected>
#include <string>
#include <string_view>

namespace velk::text {

// Success, or why the text could not be handed over (no GUI context, no
// clipboard behind it). Callers drop the error: a failed copy shows nothing.
std::expected<void, std::string> copy_to_clipboard(std::string_view text);

}  // namespace velk::text
