#pragma once
// A fingerprint of what a frame drew: every vertex, index and draw command
// of its draw lists. The event loop draws until two frames in a row draw the
// same, since ImGui settles a layout over several frames (a scroll bar that
// appears narrows the content, which changes what fits) and the frame left
// on screen must be the settled one. GUI thread only.
#include <cstdint>

struct ImDrawData;

namespace velk::ui {

std::uint64_t draw_digest(const ImDrawData& data);

}  // namespace velk::ui
