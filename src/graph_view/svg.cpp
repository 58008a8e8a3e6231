/*
 * Turns a graph view into SVG text, and separately puts text on disk by way of a temporary file.
 * svg_document measures the nodes, then builds a tree of elements whose coordinates count from the
 * top-left corner of the drawing. Numbers and colours are already strings when they enter that
 * tree; write_element then walks it and does all the escaping. The file writer knows nothing of
 * SVG and shares no state with the drawing, so a caller can build the whole document before it
 * touches the disk.
 */
#include "graph_view/svg.h"

#include "graph_view/edges.h"
#include "text/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace velk::graph_view {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// Either a tag or a piece of text, as is_text decides: a text node uses only `text`, a tag only
// the other fields. Values are held raw, since escaping them before write_element would escape
// them twice.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;  // written in byte order of their names
    std::vector<Element> children;
    std::string text;  // the character data of a text node
    bool is_text = false;
};

Element text_node(std::string_view text) {
    Element e;
    e.is_text = true;
    e.text = text;
    return e;
}

// Appends to `out` and calls itself for the children. Tag and attribute names go out as they are,
// so they must already be valid XML names.
void write_element(const Element& e, std::string& out) {
    if (e.is_text) {
        out += escape_svg_text(e.text);
        return;
    }
    out += '<';
    out += e.name;
    for (const auto& [name, value] : e.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        out += escape_svg_attribute(value);
        out += '"';
    }
    if (e.children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // The line breaks around a label become part of its character data; SVG's default white space
    // handling drops them at both ends when the text is drawn.
    const bool line_per_child = e.name == "svg" || e.name == "text";
    for (const Element& child : e.children) {
        if (line_per_child) out += '\n';
        write_element(child, out);
    }
    if (line_per_child) out += '\n';
    out += "</";
    out += e.name;
    out += '>';
}

std::string whole_radius(float r) {
    // Written as a negated test so that NaN gives "0" too, as zero and negative radii do. Of the
    // rest, 4.5 gives "5" and 300 gives "255".
    if (!(r > 0.0f)) return "0";
    return std::to_string(std::clamp(std::lround(r), 0L, 255L));
}

std::string error_text(std::string_view what, const std::filesystem::path& path, int err) {
    std::string s(what);
    s += ' ';
    s += path.string();
    s += ": ";
    s += std::strerror(err);
    return s;
}

}  // namespace

std::string svg_number(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The longest fixed form of a float, a tiny number with its leading zeros, takes about 50
    // characters, so the conversion cannot run out of room.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string svg_colour(Rgba c) {
    const Rgba u = unpremultiply(c);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = "#";
    // Each byte gives two digits, the high half first: 160 is 10 * 16 + 0, hence "a0".
    for (std::uint8_t byte : {u.r, u.g, u.b, u.a}) {
        s += kHex[byte >> 4];
        s += kHex[byte & 0xF];
    }
    return s;
}

std::string escape_svg_attribute(std::string_view raw) {
    // Titles are server text: bytes that are not UTF-8 would make the file unreadable.
    const std::string text = text::to_utf8_lossy(raw);
    std::string out;
    out.reserve(text.size());
    // Going byte by byte cannot split a character: in UTF-8 every byte of a multi-byte character
    // is 0x80 or above, so none equals one of these ASCII marks. The added ampersands are not
    // scanned again.
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += ch;
        }
    }
    return out;
}

// Quotes stay as they are here, because they end nothing outside an attribute value.
std::string escape_svg_text(std::string_view raw) {
    const std::string text = text::to_utf8_lossy(raw);
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::expected<std::string, std::string> svg_document(const GraphView& view, const SvgStyle& style) {
    if (view.nodes.empty()) return std::unexpected(std::string("the graph has no nodes to save"));

    constexpr float kBig = std::numeric_limits<float>::max();
    // Starts inside out, so that the first node's finite coordinates replace all four sides.
    Rect box{{kBig, kBig}, {-kBig, -kBig}};
    for (const auto& [id, node] : view.nodes) {
        if (!node) continue;
        box.min.x = std::fmin(box.min.x, node->rect.min.x);
        box.min.y = std::fmin(box.min.y, node->rect.min.y);
        box.max.x = std::fmax(box.max.x, node->rect.max.x);
        box.max.y = std::fmax(box.max.y, node->rect.max.y);
    }
    // With a stroke 1 wide the margin is 10: nodes spanning x from 100 to 300 give an origin of 90
    // and a width of 310 - 90 = 220, and the leftmost node is written at x = 10.
    const float m = 10.0f * style.window_stroke.width;
    const Vec2 o{box.min.x - m, box.min.y - m};
    const float width = (box.max.x + m) - o.x;
    const float height = (box.max.y + m) - o.y;

    Element inner{"svg", {}, {}, {}, false};
    inner.attributes = {{"xmlns", std::string(kSvgNamespace)}, {"x", "0"}, {"y", "0"},
                        {"font-family", "monospace"}, {"font-size", svg_number(style.font_size)},
                        {"zoomAndPan", "magnify"}};

    const std::string edge_colour = svg_colour(style.edge.colour);
    const std::string edge_width = svg_number(4.0f * style.edge.width);
    const auto side = static_cast<std::uint8_t>(view.direction);
    // SVG paints in document order and the curves run from centre to centre, so the edges must
    // come before the nodes, which then cover the curve ends.
    for (const auto& [pid, parent] : view.nodes) {
        if (!parent) continue;
        const Vec2 p = parent->rect.centre() - o;
        for (const auto& [cid, child] : parent->children) {
            if (!child) continue;
            const Vec2 c = child->rect.centre() - o;
            // The child is the start and the parent the end, the order the minimap uses too. Only
            // the two inner control points are read back; the ends are written from c and p.
            const CubicBezierShape curve = edge_control_points(style.edge, side, c, p);
            const Vec2 c1 = curve.points[1];
            const Vec2 c2 = curve.points[2];
            std::string d = "M" + svg_number(c.x) + "," + svg_number(c.y) + " C" + svg_number(c1.x) + "," +
                            svg_number(c1.y) + " " + svg_number(c2.x) + "," + svg_number(c2.y) + " " +
                            svg_number(p.x) + "," + svg_number(p.y);
            Element path{"path", {}, {}, {}, false};
            // Without "none" SVG would fill the area under the open curve with black.
            path.attributes = {{"d", std::move(d)}, {"stroke", edge_colour}, {"stroke-width", edge_width},
                               {"fill", "none"}};
            inner.children.push_back(std::move(path));
        }
    }

    const std::string radius = whole_radius(style.corner_radius);
    const std::string outline = svg_colour(style.window_stroke.colour);
    const std::string outline_width = svg_number(style.window_stroke.width);
    const std::string text_fill = svg_colour(style.text);
    for (const auto& [id, node] : view.nodes) {
        if (!node) continue;
        const Rect& r = node->rect;
        const Rgba colour = node->payload ? node->payload->payload_colour() : Rgba{};
        // The same choice as show_node_window makes, so that a node is saved in the fill it has on
        // screen.
        const Rgba fill = colour.is_none() ? style.window_fill : mix_node_fill(style.window_fill, colour);
        Element rect{"rect", {}, {}, {}, false};
        rect.attributes = {{"fill", svg_colour(fill)},
                           {"x", svg_number(r.min.x - o.x)},
                           {"y", svg_number(r.min.y - o.y)},
                           {"rx", radius},
                           {"ry", radius},
                           {"width", svg_number(r.max.x - r.min.x)},
                           {"height", svg_number(r.max.y - r.min.y)},
                           {"stroke", outline},
                           {"stroke-width", outline_width}};
        inner.children.push_back(std::move(rect));

        // The two "middle" attributes make this point the centre of the label rather than the
        // start of its baseline.
        const Vec2 c = r.centre();
        Element text{"text", {}, {}, {}, false};
        text.attributes = {{"x", svg_number(c.x - o.x)},
                           {"y", svg_number(c.y - o.y)},
                           {"fill", text_fill},
                           {"dominant-baseline", "middle"},
                           {"text-anchor", "middle"}};
        // A node without a payload still gets a text child, only an empty one.
        text.children.push_back(text_node(node->payload ? node->payload->payload_label() : std::string_view{}));
        inner.children.push_back(std::move(text));
    }

    Element background{"rect", {}, {}, {}, false};
    background.attributes = {{"fill", svg_colour(style.background)},
                             {"x", "0"},
                             {"y", "0"},
                             {"width", svg_number(width)},
                             {"height", svg_number(height)}};
    Element outer{"svg", {}, {}, {}, false};
    // The view box starts at 0 0 because the origin was already subtracted from every coordinate.
    // No width or height is given, so the drawing scales to the place it is shown in.
    outer.attributes = {{"xmlns", std::string(kSvgNamespace)},
                        {"viewBox", "0 0 " + svg_number(width) + " " + svg_number(height)}};
    // The background goes in first, or it would cover the graph.
    outer.children.push_back(std::move(background));
    outer.children.push_back(std::move(inner));

    std::string out;
    write_element(outer, out);
    return out;
}

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path, std::string_view text) {
    if (path.empty() || !path.has_filename()) return std::unexpected(std::string("no file name given"));
    // A bare "a.svg" has no parent, so its temporary file goes into the current folder.
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // The temporary file sits in the target's folder, so the rename stays on one file system.
    std::filesystem::path temp;
    int fd = -1;
    // O_EXCL makes open fail on a name that exists, so a file left there is never overwritten.
    // Only that failure moves on to the next number; any other one ends the save at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(attempt) + ".tmp");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::unexpected(error_text("cannot write", path, errno));
    }
    if (fd < 0) return std::unexpected(error_text("cannot write", path, EEXIST));

    // For failures while the descriptor is still open. The error number is passed by value, so it
    // is read before close and unlink can change errno.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(error_text("cannot write", path, err));
    };
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // One call may take less than it was offered: of 10000 bytes it may write 4096, and the
        // next round offers the other 5904. An interrupted call wrote nothing and is repeated.
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) return fail(errno);
    // `fail` must not be used from here on, as it would close the descriptor a second time, and
    // its number may by then belong to another file.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(error_text("cannot write", path, err));
    }
    // The rename swaps the name in one step, so a reader finds either the old file or the complete
    // new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(error_text("cannot save", path, err));
    }
    return {};
}

}  // namespace velk::graph_view
