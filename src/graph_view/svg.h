#pragma once
// The SVG drawing of a graph view: background, every edge as an open cubic
// curve, every node as a rounded rectangle with its label, all relative to the
// nodes' bounding box. Pure model code; view.cpp reads the style and runs the
// save dialog.
#include "graph_view/graph_view.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velk::graph_view {

// The style values the drawing takes, as premultiplied colours.
struct SvgStyle {
    Rgba window_fill;
    Stroke window_stroke;    // node outline; its width times 10 is the margin
    float corner_radius = 0; // rx and ry of node rectangles
    Rgba text;               // label fill
    Rgba background;         // background rectangle
    Stroke edge;             // the stroke of ordinary edges on screen; drawn 4 times as wide
    float font_size = 0;     // the heading row height
};

// Shortest decimal that reads back as the same float, never with an exponent;
// "inf", "-inf" and "NaN" for the special values.
std::string svg_number(float value);

// "#rrggbbaa" of the colour with premultiplication undone.
std::string svg_colour(Rgba colour);

std::string escape_svg_attribute(std::string_view text);
std::string escape_svg_text(std::string_view text);

// The document text, or an error for a graph without nodes (it has no extent).
std::expected<std::string, std::string> svg_document(const GraphView& view, const SvgStyle& style);

// Writes `text` to a new file beside `path` and renames it over `path`, so
// that a failed save leaves an existing file as it was.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path, std::string_view text);

}  // namespace velk::graph_view
