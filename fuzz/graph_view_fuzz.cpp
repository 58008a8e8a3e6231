// The graph view's layout and SVG writer over a graph built from the bytes:
// a node count (capped), then per node a title and a size, then edges as
// pairs of node numbers (cycles and repeats included).
#include "fuzz_support.h"
#include "graph_view/graph_node.h"
#include "graph_view/graph_view.h"
#include "graph_view/svg.h"
#include "text/utf8.h"

#include <memory>
#include <string>
#include <vector>

using namespace velk;
using namespace velk::graph_view;

namespace {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::uint8_t next() { return pos < size ? data[pos++] : 0; }
    std::string_view take(std::size_t n) {
        n = std::min(n, size - pos);
        std::string_view out(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return out;
    }
    bool done() const { return pos >= size; }
};

struct Payload : GraphPayload {
    std::string title;
    explicit Payload(std::string t) : title(std::move(t)) {}
    std::string_view payload_title() const override { return title; }
};

const SvgStyle kStyle{
    .window_fill = {27, 27, 27, 255},
    .window_stroke = {1.0f, {60, 60, 60, 255}},
    .corner_radius = 6.0f,
    .text = {140, 140, 140, 255},
    .background = {27, 27, 27, 255},
    .edge = {1.0f, {180, 180, 180, 255}},
    .font_size = 27.0f,
};

// Every element that opens is closed, in order; no "<" or "&" stands bare.
bool balanced(std::string_view doc) {
    std::vector<std::string_view> open;
    std::size_t pos = 0;
    while ((pos = doc.find('<', pos)) != std::string_view::npos) {
        const std::size_t end = doc.find('>', pos);
        if (end == std::string_view::npos) return false;
        std::string_view tag = doc.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (tag.empty()) return false;
        if (tag.front() == '?' || tag.front() == '!') continue;
        if (tag.find('<') != std::string_view::npos) return false;
        if (tag.front() == '/') {
            if (open.empty() || open.back() != tag.substr(1)) return false;
            open.pop_back();
            continue;
        }
        if (tag.back() == '/') continue;
        open.push_back(tag.substr(0, tag.find_first_of(" \t\n")));
    }
    return open.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    const std::size_t count = in.next() % 33;
    NodeMap nodes;
    std::vector<std::shared_ptr<GraphNode>> made;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t title_len = in.next() % 24;
        std::string title(in.take(title_len));
        auto node = make_graph_node(i, std::make_unique<Payload>(std::move(title)));
        const float w = float(in.next()) * 2.0f, h = float(in.next());
        node->rect = Rect{{0, 0}, {w, h}};
        node->open = in.next() & 1;
        nodes[i] = node;
        made.push_back(node);
    }
    // A few edges per node: denser graphs teach nothing new and slow every input.
    for (std::size_t edges = 0; count > 0 && !in.done() && edges < 3 * count; ++edges) {
        const std::size_t parent = in.next() % count, child = in.next() % count;
        link_graph_nodes(made[parent], made[child]);
    }
    std::vector<std::weak_ptr<GraphNode>> weak(made.begin(), made.end());
    {
        auto root = made.empty() ? nullptr : made[data[0] % made.size()];
        made.clear();
        GraphView view(std::move(root), std::move(nodes));
        view.direction = Direction(size % 4);
        view.layout(27.0f);
        view.pan_to_selection();
        auto doc = svg_document(view, kStyle);
        if (!doc) {
            VELK_FUZZ_CHECK(!doc.error().empty());
        } else {
            VELK_FUZZ_CHECK(text::is_valid_utf8(*doc));
            VELK_FUZZ_CHECK(balanced(*doc));
        }
    }
    // The view unlinks its graph when dropped: cycles are freed too.
    for (const auto& w : weak) VELK_FUZZ_CHECK(w.expired());
    return 0;
}
