// Drawing of the graph view: the graph area, one ImGui window per node, the
// edges, the minimap, the toolbar, the list presentation and the SVG save.
// With window_shelf.cpp, the only files of the graph view that include ImGui.
#include "graph_view/edges.h"
#include "graph_view/graph_view.h"
#include "graph_view/minimap.h"
#include "graph_view/svg.h"
#include "graph_view/window_shelf.h"
#include "ui/buttons.h"
#include "ui/file_dialog.h"
#include "ui/fonts.h"
#include "ui/frame_request.h"
#include "ui/glyphs.h"
#include "ui/labels.h"
#include "ui/scope.h"
#include "ui/shown_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace velk::graph_view {
namespace {

// Nested list sections beyond this depth are not drawn: a chain from bad data
// must not exhaust the call stack.
constexpr std::size_t kMaxListDepth = 256;

// --- colours: the widget works in premultiplied bytes, ImGui in straight alpha

ImU32 to_im(Rgba c) {
    const Rgba u = unpremultiply(c);
    return IM_COL32(u.r, u.g, u.b, u.a);
}

Rgba from_im(const ImVec4& v) {
    auto byte = [](float f) {
        const float s = f * 255.0f + 0.5f;
        return static_cast<std::uint8_t>(s <= 0.0f ? 0.0f : (s >= 255.0f ? 255.0f : s));
    };
    return premultiply(byte(v.x), byte(v.y), byte(v.z), byte(v.w));
}

Rgba style_colour(ImGuiCol idx) { return from_im(ImGui::GetStyle().Colors[idx]); }

ImU32 faded(Rgba c, float alpha) {
    const Rgba u = unpremultiply(c);
    const float a = static_cast<float>(u.a) * alpha + 0.5f;
    return IM_COL32(u.r, u.g, u.b, static_cast<int>(std::clamp(a, 0.0f, 255.0f)));
}

// --- the style values of the design, in their nearest ImGui form

float heading_height() { return ui::font(ui::TextStyle::Heading)->FontSize * ImGui::GetIO().FontGlobalScale; }

Stroke window_stroke() { return {ImGui::GetStyle().WindowBorderSize, style_colour(ImGuiCol_Border)}; }

// ImGui has no selection stroke; the navigation highlight is its selection colour.
Stroke selection_stroke() { return {1.0f, style_colour(ImGuiCol_NavHighlight)}; }

Stroke edge_stroke() { return {1.0f, style_colour(ImGuiCol_TextDisabled)}; }

SvgStyle svg_style() {
    const ImGuiStyle& s = ImGui::GetStyle();
    SvgStyle out;
    out.window_fill = style_colour(ImGuiCol_WindowBg);
    out.window_stroke = window_stroke();
    out.corner_radius = s.WindowRounding;
    out.text = style_colour(ImGuiCol_Text);
    out.background = style_colour(ImGuiCol_WindowBg);
    out.edge = edge_stroke();
    out.font_size = heading_height();
    return out;
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

ImVec2 im(Vec2 p) { return {p.x, p.y}; }

// --- identities

// The window name of a node: no visible part (the title is drawn by hand, so
// that "##" in it shows as typed), then "###node_<id>" salted with the graph
// area, so that two views shown at once never share a window.
struct WindowName {
    char text[64];
};

WindowName node_window_name(std::uint64_t id, std::uint32_t salt) {
    WindowName n{};
    char* p = n.text;
    char* const end = n.text + sizeof n.text - 1;
    const std::string_view head = "###node_";
    p = std::copy(head.begin(), head.end(), p);
    p = std::to_chars(p, end, id).ptr;
    *p++ = '/';
    p = std::to_chars(p, end, salt, 16).ptr;
    *p = '\0';
    return n;
}

WindowName minimap_window_name(std::uint32_t salt) {
    WindowName n{};
    const std::string_view head = "MiniMap###graph_minimap/";
    char* p = std::copy(head.begin(), head.end(), n.text);
    p = std::to_chars(p, n.text + sizeof n.text - 1, salt, 16).ptr;
    *p = '\0';
    return n;
}

// --- scopes

// The graph area: a bordered child without padding. The padding is popped
// right after BeginChild, so the node windows begun inside do not inherit it.
class [[nodiscard]] AreaChild {
public:
    AreaChild() {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        visible_ = ImGui::BeginChild("##graph_area", ImVec2(0, 0), true,
                                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
    }
    ~AreaChild() { ImGui::EndChild(); }
    explicit operator bool() const { return visible_; }
    AreaChild(const AreaChild&) = delete;
    AreaChild& operator=(const AreaChild&) = delete;

private:
    bool visible_ = false;
};

// A window whose frame colours apply to its own decoration only: ImGui reads
// them in Begin, so they are popped right after it (ImGui allows the
// Push/Begin/Pop/End pattern). End always runs.
class [[nodiscard]] FramedWindow {
public:
    FramedWindow(const char* name, ImGuiWindowFlags flags, ImU32 fill, ImU32 border, float border_width,
                 float rounding, ImVec2 min_size) {
        ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
        ImGui::PushStyleColor(ImGuiCol_Border, border);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, border_width);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, min_size);
        visible_ = ImGui::Begin(name, nullptr, flags);
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(2);
        window_ = ImGui::GetCurrentWindow();
    }
    ~FramedWindow() { ImGui::End(); }
    explicit operator bool() const { return visible_; }
    ImGuiWindow* window() const { return window_; }
    FramedWindow(const FramedWindow&) = delete;
    FramedWindow& operator=(const FramedWindow&) = delete;

private:
    bool visible_ = false;
    ImGuiWindow* window_ = nullptr;
};

// Node windows are top-level ImGui windows, which nothing clips to the graph
// area. Narrowing their draw commands and their hover rectangle to the area
// afterwards makes them behave as if drawn inside it (also their child windows).
void clip_window_to(ImGuiWindow* window, const ImRect& area) {
    if (!window) return;
    for (ImDrawCmd& cmd : window->DrawList->CmdBuffer) {
        cmd.ClipRect.x = std::max(cmd.ClipRect.x, area.Min.x);
        cmd.ClipRect.y = std::max(cmd.ClipRect.y, area.Min.y);
        cmd.ClipRect.z = std::min(cmd.ClipRect.z, area.Max.x);
        cmd.ClipRect.w = std::min(cmd.ClipRect.w, area.Max.y);
    }
    window->OuterRectClipped.ClipWithFull(area);
    for (ImGuiWindow* child : window->DC.ChildWindows) clip_window_to(child, area);
}

// The packaged ImGui indexes vertices with 16 bits. Unless the renderer
// takes vertex offsets (then ImGui starts new commands by itself), one draw
// list holds at most 65536 vertices, and exceeding it aborts: shapes that would
// not fit are left out.
class VertexBudget {
public:
    explicit VertexBudget(ImDrawList* list)
        : list_(list), limited_(!(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset)) {}
    bool has_room(unsigned vertices) const {
        return !limited_ || list_->_VtxCurrentIdx + vertices < (1u << 16) - 64u;
    }

private:
    ImDrawList* list_;
    bool limited_;
};

class DrawListSink final : public ShapeSink {
public:
    // Every shape drawn is also appended to `record`.
    DrawListSink(ImDrawList* list, Rect clip, std::vector<EdgeShape>* record = nullptr)
        : list_(list), clip_(clip), budget_(list), record_(record) {}
    Rect clip_rect() const override { return clip_; }
    void add_curve(const CubicBezierShape& c) override {
        for (const Vec2& p : c.points)
            if (!finite(p)) return;
        const ImU32 colour = to_im(c.stroke.colour);
        if ((colour & IM_COL32_A_MASK) == 0) return;
        add_visible_piece(c.points, colour, c.stroke.width, 0);
    }
    void add_arrowhead(const ArrowheadShape& a) override {
        for (const Vec2& p : a.points)
            if (!finite(p)) return;
        if (!budget_.has_room(32)) return;
        list_->AddTriangleFilled(im(a.points[0]), im(a.points[1]), im(a.points[2]), to_im(a.fill));
        if (a.stroke.width > 0.0f)
            list_->AddTriangle(im(a.points[0]), im(a.points[1]), im(a.points[2]), to_im(a.stroke.colour),
                               a.stroke.width);
        if (record_)
            record_->push_back({{a.points[0], a.points[1], a.points[2], Vec2{}},
                                to_im(a.fill),
                                to_im(a.stroke.colour),
                                a.stroke.width,
                                0,
                                true});
    }

private:
    // Only the pieces of a curve that can touch the view are tessellated, so
    // an edge thousands of points long costs what its visible part costs.
    void add_visible_piece(const std::array<Vec2, 4>& p, ImU32 colour, float width, int depth) {
        const Rect hull = control_hull(p);
        const Rect near{{clip_.min.x - width, clip_.min.y - width}, {clip_.max.x + width, clip_.max.y + width}};
        if (!hull.intersects(near)) return;
        const float w = hull.width(), h = hull.height();
        if (w * w + h * h > kPieceSize * kPieceSize && depth < 24) {
            const auto [first, second] = split_cubic(p);
            add_visible_piece(first, colour, width, depth + 1);
            add_visible_piece(second, colour, width, depth + 1);
            return;
        }
        const float size = std::hypot(w, h);
        const int segments = std::clamp(static_cast<int>(size / 12.0f), 1, 24);
        if (!budget_.has_room(static_cast<unsigned>(segments + 1) * 4u)) return;
        list_->AddBezierCubic(im(p[0]), im(p[1]), im(p[2]), im(p[3]), colour, width, segments);
        if (record_) record_->push_back({p, colour, 0, width, segments, false});
    }

    static constexpr float kPieceSize = 256.0f;
    ImDrawList* list_;
    Rect clip_;
    VertexBudget budget_;
    std::vector<EdgeShape>* record_;
};

// The same draw list calls as when the shapes were recorded.
void replay_edges(ImDrawList* list, const std::vector<EdgeShape>& shapes) {
    for (const EdgeShape& s : shapes) {
        const auto& p = s.points;
        if (!s.arrowhead) {
            list->AddBezierCubic(im(p[0]), im(p[1]), im(p[2]), im(p[3]), s.colour, s.stroke_width, s.segments);
            continue;
        }
        list->AddTriangleFilled(im(p[0]), im(p[1]), im(p[2]), s.colour);
        if (s.stroke_width > 0.0f) list->AddTriangle(im(p[0]), im(p[1]), im(p[2]), s.stroke_colour, s.stroke_width);
    }
}

void key_float(std::vector<std::uint32_t>& key, float f) { key.push_back(std::bit_cast<std::uint32_t>(f)); }

bool same_bits(const Rect& a, const Rect& b) {
    const auto bits = [](const Rect& r) {
        return std::array{std::bit_cast<std::uint32_t>(r.min.x), std::bit_cast<std::uint32_t>(r.min.y),
                          std::bit_cast<std::uint32_t>(r.max.x), std::bit_cast<std::uint32_t>(r.max.y)};
    };
    return bits(a) == bits(b);
}

// What the draw list held before the edges were drawn.
struct ListMark {
    int commands, vertices, indices;
    unsigned current;
};

ListMark mark_of(const ImDrawList* list) {
    return {list->CmdBuffer.Size, list->VtxBuffer.Size, list->IdxBuffer.Size, list->_VtxCurrentIdx};
}

// Keeps what was added since `mark` when it all went into the command that
// was last (no command begun, no vertex offset moved); false otherwise.
bool capture(const ImDrawList* list, const ListMark& mark, std::vector<unsigned char>& vertex_bytes,
             std::vector<unsigned char>& index_bytes) {
    const int vertices = list->VtxBuffer.Size - mark.vertices;
    const int indices = list->IdxBuffer.Size - mark.indices;
    const bool whole = list->CmdBuffer.Size == mark.commands &&
                       list->_VtxCurrentIdx - mark.current == static_cast<unsigned>(vertices);
    if (!whole) return false;
    const auto* v = reinterpret_cast<const unsigned char*>(list->VtxBuffer.Data + mark.vertices);
    const auto* i = reinterpret_cast<const unsigned char*>(list->IdxBuffer.Data + mark.indices);
    vertex_bytes.assign(v, v + static_cast<std::size_t>(vertices) * sizeof(ImDrawVert));
    index_bytes.assign(i, i + static_cast<std::size_t>(indices) * sizeof(ImDrawIdx));
    return true;
}

// The same additions as the captured ones: the draw list began at the same
// vertex index, so the indices stand as they were.
void paste(ImDrawList* list, const std::vector<unsigned char>& vertex_bytes,
           const std::vector<unsigned char>& index_bytes) {
    const int vertices = static_cast<int>(vertex_bytes.size() / sizeof(ImDrawVert));
    const int indices = static_cast<int>(index_bytes.size() / sizeof(ImDrawIdx));
    if (vertices == 0 && indices == 0) return;
    list->PrimReserve(indices, vertices);
    std::memcpy(list->_VtxWritePtr, vertex_bytes.data(), vertex_bytes.size());
    std::memcpy(list->_IdxWritePtr, index_bytes.data(), index_bytes.size());
    list->_VtxWritePtr += vertices;
    list->_IdxWritePtr += indices;
    list->_VtxCurrentIdx += static_cast<unsigned>(vertices);
}

// What a draw list's tessellation depends on besides the shapes: where its
// vertex indices stand, its flags and the font atlas's white pixel and lines.
void key_draw_list(std::vector<std::uint32_t>& key, const ImDrawList* list) {
    key.push_back(list->_VtxCurrentIdx);
    key.push_back(static_cast<std::uint32_t>(ImGui::GetIO().BackendFlags));
    key.push_back(static_cast<std::uint32_t>(list->Flags));
    key_float(key, list->_Data->TexUvWhitePixel.x);
    key_float(key, list->_Data->TexUvWhitePixel.y);
    if (const ImVec4* lines = list->_Data->TexUvLines) {
        key_float(key, lines[1].x);
        key_float(key, lines[1].y);
    }
}

// --- node windows

struct NodeWindowResult {
    bool settled = true;
    bool dragged = false;
    ImGuiWindow* window = nullptr;
};

NodeWindowResult show_node_window(GraphNode& node, const ImRect& area, std::uint32_t salt, Rgba fill,
                                  const Stroke& border, const Stroke& selected_border, WindowShelf& shelf) {
    NodeWindowResult result;
    const WindowName name = node_window_name(node.id, salt);
    ImGuiContext& g = *GImGui;
    ImGuiWindow* existing = ImGui::FindWindowByName(name.text);
    // Also a window shelved by an earlier view of the same names comes back
    // to its place before it is begun.
    if (existing && shelf.holds(existing)) shelf.put_back(existing);
    // While the operator drags the window ImGui moves it; setting the position
    // from `rect` would hold it in place.
    const bool moving = existing && g.MovingWindow == existing;
    const Vec2 centre = node.rect.centre();
    if (!moving && finite(centre)) ImGui::SetNextWindowPos(im(centre), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A node this view has never shown seeds the window's collapsed state,
    // also when ImGui kept a window of that name from an earlier graph; so
    // does a node whose window ImGui does not hold (yet, or any more).
    if (!node.is_measured() || !existing) ImGui::SetNextWindowCollapsed(!node.open, ImGuiCond_Always);

    const ui::ShownLabel shown_title(node.payload ? node.payload->payload_title() : std::string_view{});
    const std::string_view title = shown_title.view();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 title_size = ImGui::CalcTextSize(title.data(), title.data() + title.size(), false);
    const float title_pad = style.FramePadding.x * 2.0f + ImGui::GetFontSize() + style.ItemInnerSpacing.x;
    const float title_width = title_size.x + title_pad;
    ImGui::SetNextWindowSizeConstraints(ImVec2(title_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    // ImGui keeps a collapsed window as wide as it was open: a closed node is
    // a title bar as wide as its title, so that Close All gives a compact graph.
    if (existing && existing->Collapsed && !moving)
        ImGui::SetNextWindowSize(ImVec2(title_width, existing->SizeFull.y), ImGuiCond_Always);

    const Rgba colour = node.payload ? node.payload->payload_colour() : Rgba{};
    const Rgba window_fill = colour.is_none() ? fill : mix_node_fill(fill, colour);
    const Stroke& frame = node.selected ? selected_border : border;
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoScrollbar;
    ImGuiWindow* window = nullptr;
    // ImGui hides a window it creates without a set size for its first
    // frame, while it measures the contents. Built with no opacity, which
    // the draw list drops before tessellating, such a window costs only the
    // measuring; should ImGui show it after all, the rest is drawn as usual.
    bool transparent = existing == nullptr;
    if (transparent) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.0f);
    {
        FramedWindow win(name.text, kFlags, to_im(window_fill), to_im(frame.colour),
                         node.selected ? std::max(1.0f, frame.width) : frame.width, style.WindowRounding,
                         style.WindowMinSize);
        window = win.window();
        if (transparent && !window->Hidden) {
            ImGui::PopStyleVar();
            transparent = false;
        }
        const ImRect bar = window->TitleBarRect();
        window->DrawList->PushClipRect(bar.Min, bar.Max, false);
        const ImVec2 text_min(bar.Min.x + title_pad - style.FramePadding.x, bar.Min.y);
        const ImVec2 text_max(bar.Max.x - style.FramePadding.x, bar.Max.y);
        // The Ex form draws the text as given, also past a "##" in it.
        ImGui::RenderTextClippedEx(window->DrawList, text_min, text_max, title.data(), title.data() + title.size(),
                                   &title_size, ImVec2(0.0f, 0.5f), &bar);
        window->DrawList->PopClipRect();
        // A new window is not skipped in its first frame even when collapsed.
        if (win && !window->Collapsed && node.payload) node.payload->payload_body();
        if (transparent) ImGui::PopStyleVar();

        const Rect rect{{window->Pos.x, window->Pos.y},
                        {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y}};
        const bool measuring = window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0;
        result.settled = !window->Appearing && !measuring && rect.size() == node.rect.size();
        // A window ImGui made this frame stands at its default place and has
        // not measured its contents: it tells nothing of a node that was
        // drawn before (its window was made anew after the old one went), so
        // that node keeps its place, size and state until the window shows.
        if (!measuring || !node.is_measured()) {
            node.open = !window->Collapsed;
            node.rect = rect;
        }
        result.dragged = g.MovingWindow == window;
    }
    clip_window_to(window, area);
    result.window = window;
    return result;
}

// --- minimap

// `cache` holds the map's node part as the last frame that showed it drew it;
// `generation` names the node records this frame's map is drawn from, so a
// map drawn from the same records, view and draw list state is pasted.
void show_minimap(GraphView& view, const std::vector<GraphNode*>& nodes, const Rect& v, std::uint32_t salt,
                  const ImRect& area, const MinimapMeasure& m, MinimapDrawing& cache, std::uint64_t generation,
                  std::vector<std::uint32_t>& key) {
    view.bounds = m.bounds;
    view.minimap_scale = m.scale;
    if (!m.show) return;
    const float s = m.scale;
    const ImVec2 map_size(m.bounds.width() * s, m.bounds.height() * s);
    if (!std::isfinite(map_size.x) || !std::isfinite(map_size.y)) return;

    const Rgba half_fill = scale_bytes(style_colour(ImGuiCol_WindowBg), 0.5f);
    const Stroke border = window_stroke();
    ImGui::SetNextWindowPos(ImVec2(v.min.x, v.max.y), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
        ImGuiWindowFlags_NoCollapse;
    const WindowName name = minimap_window_name(salt);
    ImGuiWindow* window = nullptr;
    {
        FramedWindow win(name.text, kFlags, to_im(half_fill), to_im(border.colour), border.width, 0.0f,
                         ImVec2(1.0f, 1.0f));
        window = win.window();
        // The map stays above the node windows, whichever was focused last.
        ImGui::BringWindowToDisplayFront(window);

        ImGui::InvisibleButton("##map", map_size);
        const bool active = ImGui::IsItemActive();
        ImRect region(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        region.ClipWithFull(window->ClipRect);
        const Vec2 origin{region.Min.x, region.Min.y};
        auto map = [&](Vec2 p) { return minimap_point(p, origin, m.bounds, s); };
        ImDrawList* dl = window->DrawList;
        dl->PushClipRect(region.Min, region.Max, true);
        const float alpha = 0.5f;
        const ImU32 grey = faded(kMinimapGrey, alpha);
        const Stroke edge{1.0f, kMinimapGrey};
        const auto side = static_cast<std::uint8_t>(view.direction);
        auto node_fill = [&](const GraphNode& n) {
            const Rgba c = n.payload ? n.payload->payload_colour() : Rgba{};
            return faded(c.is_none() ? kMinimapGrey : c, alpha);
        };
        // The node part comes only from the node records (checked by the
        // caller through `generation`) and from what this key holds.
        key.clear();
        for (const float f : {v.min.x, v.min.y, v.max.x, v.max.y, m.bounds.min.x, m.bounds.min.y, m.bounds.max.x,
                              m.bounds.max.y, s, region.Min.x, region.Min.y, region.Max.x, region.Max.y})
            key_float(key, f);
        key_draw_list(key, dl);
        key.push_back(side);
        if (view.replay_frames && cache.valid && cache.generation == generation && cache.key == key) {
            paste(dl, cache.vertices, cache.indices);
        } else {
            const ListMark mark = mark_of(dl);
            // Below a couple of points an outline or a curve shows nothing but
            // costs vertices; the map of a big graph draws its nodes as specks.
            const VertexBudget budget(dl);
            for (const GraphNode* node : nodes) {
                const Vec2 a = map(node->rect.min);
                const Vec2 b = map(node->rect.max);
                if (!budget.has_room(64)) break;
                dl->AddRectFilled(im(a), im(b), node_fill(*node));
                if (b.x - a.x >= 2.0f && b.y - a.y >= 2.0f) dl->AddRect(im(a), im(b), grey, 0.0f, 0, 1.0f);
                const Vec2 end = map(node->rect.centre());
                for (const auto& [id, child] : node->children) {
                    if (!child) continue;
                    const Vec2 start = map(child->rect.centre());
                    const float span = length(end - start);
                    if (!(span >= 0.5f) || !budget.has_room(64)) continue;
                    const CubicBezierShape c = edge_control_points(edge, side, start, end);
                    const int segments = std::clamp(static_cast<int>(span / 4.0f), 1, 16);
                    dl->AddBezierCubic(im(c.points[0]), im(c.points[1]), im(c.points[2]), im(c.points[3]), grey,
                                       1.0f, segments);
                }
            }
            // A map that began a draw command of its own is drawn anew each frame.
            cache.valid = capture(dl, mark, cache.vertices, cache.indices);
            cache.key.swap(key);
            cache.generation = generation;
        }
        if (auto sel = view.selection.lock()) {
            const Vec2 a = map(sel->rect.min);
            const Vec2 b = map(sel->rect.max);
            dl->AddRectFilled(im(a), im(b), node_fill(*sel));
            dl->AddRect(im(a), im(b), grey, 0.0f, 0, 2.0f);
        }
        const Stroke outline = selection_stroke();
        const Vec2 w{outline.width, outline.width};
        const Vec2 omin = map(v.min) + w;
        const Vec2 omax = map(v.max) - w;
        dl->AddRect(im(omin), im(omax), faded(outline.colour, alpha), 0.0f, 0, outline.width);
        dl->PopClipRect();

        const ImVec2 d = active ? ImGui::GetIO().MouseDelta : ImVec2(0, 0);
        std::optional<Vec2> pointer;
        if (active) pointer = Vec2{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
        const Vec2 pan = minimap_pan({d.x, d.y}, pointer, Rect{omin, omax}.centre(), s, !nodes.empty());
        if (pan.x != 0.0f || pan.y != 0.0f) view.translate_all(pan);
    }
    clip_window_to(window, area);
}

// --- list rows

void list_children(const GraphNode& node, std::weak_ptr<GraphNode>& selection,
                   std::vector<const GraphNode*>& path) {
    if (node.children.empty()) return;
    // The section's identity is the node's address inside the enclosing
    // section, never its title (outside text); no caption, only the triangle,
    // which ends the node's own row rather than taking a line of its own.
    ImGui::SameLine();
    ui::TreeNode section(&node, ImGuiTreeNodeFlags_DefaultOpen, "");
    if (!section) return;
    path.push_back(&node);
    for (const auto& [id, child] : node.children) {
        if (!child) continue;
        graph_list_row(child, selection);
        const bool on_path = std::find(path.begin(), path.end(), child.get()) != path.end();
        if (!on_path && path.size() < kMaxListDepth) list_children(*child, selection, path);
    }
    path.pop_back();
}

}  // namespace

namespace {

// The index of `node` in the drawn list (ascending id), or the list's size.
std::size_t drawn_index(const std::vector<GraphNode*>& drawn, const GraphNode& node) {
    const auto it = std::lower_bound(drawn.begin(), drawn.end(), node.id,
                                     [](const GraphNode* n, std::uint64_t id) { return n->id < id; });
    return it != drawn.end() && *it == &node ? static_cast<std::size_t>(it - drawn.begin()) : drawn.size();
}

}  // namespace

bool GraphView::keep_record(std::size_t index, const GraphNode& node) {
    NodeRecord& kept = records_[index];
    NodeRecord r;
    r.rect = {std::bit_cast<std::uint32_t>(node.rect.min.x), std::bit_cast<std::uint32_t>(node.rect.min.y),
              std::bit_cast<std::uint32_t>(node.rect.max.x), std::bit_cast<std::uint32_t>(node.rect.max.y)};
    r.node = &node;
    if (node.colour_is_fixed && kept.node == &node)
        r.colour = kept.colour;
    else
        r.colour = std::bit_cast<std::uint32_t>(node.payload ? node.payload->payload_colour() : Rgba{});
    r.selected = node.selected ? 1u : 0u;
    r.children = node.children.size();
    // Member by member: the array's own comparison calls memcmp for 16 bytes.
    const bool same = kept.rect[0] == r.rect[0] && kept.rect[1] == r.rect[1] && kept.rect[2] == r.rect[2] &&
                      kept.rect[3] == r.rect[3] && kept.colour == r.colour && kept.selected == r.selected &&
                      kept.node == r.node && kept.children == r.children;
    if (same) return true;
    kept = r;
    return false;
}

void GraphView::shelve_windows_out_of_view(WindowShelf& shelf, std::size_t count) {
    if (shelf_serial_ != shelf.serial() || node_windows_.size() != count) {
        // Another context, or another list of nodes: what this view knew of
        // its windows no longer holds (every begin still checks the shelf).
        node_windows_.assign(count, nullptr);
        listed_flag_.assign(count, 0);
        submitting_.assign(count, 0);
        listed_.clear();
        shelf_serial_ = shelf.serial();
    }
    // The windows to be begun that are on the shelf come back in one go.
    returning_.clear();
    for (const std::size_t i : submitted_) {
        ImGuiWindow* w = node_windows_[i];
        if (!w) w = ImGui::FindWindowByName(node_window_name(drawn_[i]->id, window_salt()).text);
        if (w && shelf.holds(w)) returning_.push_back(w);
    }
    shelf.put_back_all(returning_);
    if (!shelve_windows) return;
    for (const std::size_t i : submitted_) submitting_[i] = 1;
    leaving_.clear();
    std::size_t kept = 0;
    for (const std::size_t i : listed_) {
        ImGuiWindow* w = node_windows_[i];
        // ImGui set `WasActive` in this frame's NewFrame: a window without it
        // was not begun in the last frame, and this view begins it only when
        // it is submitted below.
        const bool idle = !submitting_[i] && !w->Active && !w->WasActive;
        if (shelf.holds(w) || (idle && !WindowShelf::referenced(w))) {
            if (!shelf.holds(w)) leaving_.push_back(w);
            listed_flag_[i] = 0;
        } else {
            listed_[kept++] = i;
        }
    }
    listed_.resize(kept);
    shelf.set_aside(leaving_);
    for (const std::size_t i : submitted_) submitting_[i] = 0;
}

void GraphView::show() {
    const std::vector<GraphNode*>& drawn = drawn_nodes();

    AreaChild area;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (!area || avail.x < 1.0f || avail.y < 1.0f) {
        painter.reset();
        area_origin_.reset();
        return;
    }
    ImGui::InvisibleButton("##pan", avail);
    const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // A divider moved, a side panel opened, the window grew: the graph keeps
    // its place in its area rather than on the screen.
    const Vec2 origin{r.Min.x, r.Min.y};
    // The last frame's view where it stands after that move.
    std::optional<Rect> last_view;
    if (painter && area_origin_ && finite(*area_origin_) && finite(origin)) {
        if (!(origin == *area_origin_)) move_all(origin - *area_origin_);
        last_view = painter->clip.translated(origin - *area_origin_);
    }
    area_origin_ = origin;
    if (ImGui::IsItemActive()) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        if (std::hypot(d.x, d.y) > 0.0f) translate_all({d.x, d.y});
    }

    const bool first = !painter;
    ImGuiWindow* area_window = ImGui::GetCurrentWindow();
    ImRect clip = r;
    clip.ClipWithFull(area_window->ClipRect);
    if (clip.GetWidth() <= 0.0f || clip.GetHeight() <= 0.0f) {
        painter.reset();
        area_origin_.reset();
        return;
    }
    const Rect v{{clip.Min.x, clip.Min.y}, {clip.Max.x, clip.Max.y}};
    // A window that shrank would leave the graph where the wider area had
    // it, off to the side: what was in view stays in view instead.
    if (last_view && !(last_view->size() == v.size())) keep_in_view(*last_view, v);
    painter = Painter{v, area_window->DrawList};
    const std::uint32_t salt = window_salt();

    // One walk over the drawn nodes before any window: which are in view,
    // whether one is still unmeasured, which carry a selection mark, and
    // whether any differs from what the last frame ended with. The nodes
    // whose windows are shown are compared after their windows instead.
    bool fresh = false;
    if (records_drawn_ != drawn.data() || records_.size() != drawn.size()) {
        records_.assign(drawn.size(), NodeRecord{});
        records_drawn_ = drawn.data();
        node_windows_.clear();
        fresh = true;
    }
    bool unchanged = replay_frames;
    bool submit_all = relayout;
    submitted_.clear();
    marked_.clear();
    const auto held = [&](const GraphNode& node) { return dragged_id_ && *dragged_id_ == node.id; };
    // Where nothing was moved, marked or linked since the last frame and the
    // view stands where it stood, a node out of view in the last frame is out
    // of view now and matches its record; only the nodes shown then (their
    // windows wrote back) and colours read from a payload can differ.
    const bool look_at_shown = nodes_change_through_view && replay_frames && !fresh && !relayout && looked_ &&
                               !looked_all_ && looked_generation_ == nodes_generation_ && same_bits(looked_view_, v) &&
                               submitting_.size() == drawn.size();
    if (look_at_shown) {
        for (const std::size_t i : shown_last_) {
            GraphNode* node = drawn[i];
            node->in_view = node->rect.intersects(v);
            if (node->in_view || held(*node))
                submitted_.push_back(i);
            else if (!keep_record(i, *node))
                unchanged = false;
        }
        if (marked_last_) marked_.push_back(marked_last_);
        for (const std::size_t i : submitted_) submitting_[i] = 1;
        for (const std::size_t i : colour_varies_)
            if (!submitting_[i] && !keep_record(i, *drawn[i])) unchanged = false;
        // The marks the last frame set or cleared changed those nodes' records.
        for (const GraphNode* node : remarked_) {
            const std::size_t i = drawn_index(drawn, *node);
            if (i < drawn.size() && !submitting_[i] && !keep_record(i, *node)) unchanged = false;
        }
        for (const std::size_t i : submitted_) submitting_[i] = 0;
    } else {
        colour_varies_.clear();
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            GraphNode* node = drawn[i];
            node->in_view = node->rect.intersects(v);
            submit_all = submit_all || !node->is_measured();
            if (node->selected) marked_.push_back(node);
            if (!node->colour_is_fixed) colour_varies_.push_back(i);
            if (node->in_view || held(*node))
                submitted_.push_back(i);
            else if (!keep_record(i, *node))
                unchanged = false;
        }
    }
    shown_last_ = submitted_;
    looked_ = true;
    looked_all_ = submit_all;
    looked_view_ = v;
    looked_generation_ = nodes_generation_;
    // The layout needs every window's size: until it has run and every node
    // was measured, all windows are shown; afterwards only those in view.
    if (submit_all) {
        submitted_.resize(drawn.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) submitted_[i] = i;
    }

    WindowShelf& shelf = WindowShelf::current();
    shelve_windows_out_of_view(shelf, drawn.size());

    const Rgba fill = style_colour(ImGuiCol_WindowBg);
    const Stroke border = window_stroke();
    const Stroke selected = selection_stroke();
    bool settled = true;
    // Only a shown window changes its node's `open`: a change of the graph
    // is a shown node whose flag differs after its window.
    bool changed = false;
    std::optional<std::uint64_t> dragged;
    for (const std::size_t i : submitted_) {
        GraphNode* node = drawn[i];
        const bool was_open = node->open;
        const NodeWindowResult res = show_node_window(*node, clip, salt, fill, border, selected, shelf);
        node_windows_[i] = res.window;
        if (res.window && !listed_flag_[i]) {
            listed_flag_[i] = 1;
            listed_.push_back(i);
        }
        changed = changed || node->open != was_open;
        settled = settled && res.settled;
        if (res.dragged) {
            selection = node->weak_from_this();
            dragged = node->id;
        }
        if (!keep_record(i, *node)) unchanged = false;
    }
    dragged_id_ = dragged;
    if (!unchanged) ++records_generation_;

    const Stroke edge = edge_stroke();
    const auto side = static_cast<std::uint8_t>(direction);
    {
        // A settled frame draws the edges of the last one: the shapes are
        // worked out again only when something they come from changed.
        ImDrawList* list = area_window->DrawList;
        std::vector<std::uint32_t>& key = edge_key_;
        key.clear();
        for (const float f : {v.min.x, v.min.y, v.max.x, v.max.y, edge.width, selected.width}) key_float(key, f);
        key.push_back(to_im(edge.colour));
        key.push_back(to_im(selected.colour));
        key.push_back(side);
        key_draw_list(key, list);
        if (unchanged && edges_.drawn == drawn.data() && edges_.drawn_count == drawn.size() &&
            edges_.generation == records_generation_ && edges_.key == key) {
            if (edges_.has_bytes)
                paste(list, edges_.vertices, edges_.indices);
            else
                replay_edges(list, edges_.shapes);
        } else {
            edges_.shapes.clear();
            const ListMark mark = mark_of(list);
            DrawListSink sink(list, v, &edges_.shapes);
            for (const GraphNode* node : drawn) {
                const Vec2 end = node->rect.centre();
                for (const auto& [id, child] : node->children) {
                    if (!child) continue;
                    edge_arrow_shapes(sink, child->selected ? selected : edge, side, child->rect.centre(), end);
                }
            }
            edges_.has_bytes = capture(list, mark, edges_.vertices, edges_.indices);
            edges_.key.swap(key);
            edges_.drawn = drawn.data();
            edges_.drawn_count = drawn.size();
            edges_.generation = records_generation_;
        }
    }

    // Only the nodes that carried a mark can lose it.
    for (GraphNode* node : marked_) node->selected = false;
    remarked_.assign(marked_.begin(), marked_.end());
    marked_last_ = nullptr;
    if (auto sel = selection.lock()) {
        sel->selected = true;
        remarked_.push_back(sel.get());
        // The next frame's marked node, if nothing marks another: this one, when it is drawn.
        if (drawn_index(drawn, *sel) < drawn.size()) marked_last_ = sel.get();
    }

    // The measure comes from the view rectangle and the node rectangles
    // alone: while neither changed it stands as it was.
    if (!(unchanged && measured_valid_ && same_bits(measured_view_, v))) {
        const MinimapMeasure m = minimap_measure(v, drawn);
        measured_view_ = v;
        measured_bounds_ = m.bounds;
        measured_scale_ = m.scale;
        measured_show_ = m.show;
        measured_valid_ = true;
    }
    const MinimapMeasure measure{measured_bounds_, measured_scale_, measured_show_};
    show_minimap(*this, drawn, v, salt, clip, measure, minimap_, records_generation_, minimap_key_);

    if (first || changed) relayout = true;
    if (first) pan_pending_ = true;

    if (relayout) {
        if (settled) {
            layout(heading_height());
            if (pan_pending_) {
                pan_to_selection();
                pan_pending_ = false;
            }
        } else if (request_repaint) {
            request_repaint();
        }
        // The windows were drawn before the layout moved them, and a waiting
        // layout needs a frame in which they have settled: either way the
        // graph is right only in a later frame, which no input may bring.
        ui::request_frame();
    }
}

std::uint32_t GraphView::window_salt() const {
    const GraphView* self = this;
    return ImHashData(&self, sizeof self, 0);
}

void GraphView::set_all_open(bool open) {
    const bool has_context = ImGui::GetCurrentContext() != nullptr;
    const std::uint32_t salt = window_salt();
    for (const auto& [id, node] : nodes) {
        if (!node) continue;
        node->open = open;
        // Only a window ImGui already holds is changed; one not yet created
        // takes `open` as its initial state when it is first shown.
        if (has_context) ImGui::SetWindowCollapsed(node_window_name(id, salt).text, !open, ImGuiCond_Always);
    }
    relayout = true;
}

void GraphView::toolbar(ui::FileDialog& dialog) {
    static const std::string kReposition = std::string(ui::glyph_utf8(0xE296)) + " Reposition###reposition";
    static const std::string kPan = std::string(ui::glyph_utf8(0xE09A)) + " Pan to Selection###pan_to_selection";
    static const std::string kTopToBottom = std::string(ui::glyph_utf8(0xEB0E)) + "###top_to_bottom";
    static const std::string kLeftToRight = std::string(ui::glyph_utf8(0xEB10)) + "###left_to_right";
    static const std::string kSave = std::string(ui::glyph_utf8(0xE248)) + "###save_svg";
    static const std::string kErr(ui::glyph_utf8(0xE4E0));

    // Two views may share a window (the cached-plan panel has two).
    ui::Id scope(static_cast<const void*>(this));
    if (ImGui::Button(kReposition.c_str())) {
        relayout = true;
        layout(heading_height());
        // The layout keeps the selection where it was on screen; one panned
        // out of view is brought back, so that the graph is in view after it.
        if (painter && !relayout) {
            const std::shared_ptr<GraphNode> focus = centring_node();
            if (focus && !focus->rect.intersects(painter->clip)) pan_to_selection();
        }
    }
    ImGui::SameLine();
    if (ImGui::Button(kPan.c_str())) pan_to_selection();
    ImGui::SameLine();
    if (ImGui::Button("Open All###open_all")) set_all_open(true);
    ImGui::SameLine();
    if (ImGui::Button("Close All###close_all")) set_all_open(false);
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    for (const auto& [label, value] : {std::pair{&kTopToBottom, Direction::TopToBottom},
                                       std::pair{&kLeftToRight, Direction::LeftToRight}}) {
        // Also a click on the direction already chosen lays out and pans again.
        if (ui::toggle_button(label->c_str(), direction == value)) {
            direction = value;
            layout(heading_height());
            pan_to_selection();
        }
        ImGui::SameLine();
    }
    {
        ui::Disabled empty(nodes.empty());
        if (ImGui::Button(kSave.c_str())) {
            auto saved = export_svg(*this, dialog);
            if (!saved)
                save_error = std::move(saved.error());
            else if (*saved == SaveOutcome::Saved)
                save_error.reset();
        }
    }
    if (save_error) {
        ImGui::SameLine();
        ImGui::TextUnformatted(kErr.data(), kErr.data() + kErr.size());
        if (ImGui::IsItemHovered()) {
            ui::Tooltip tip;
            ui::text(*save_error);
        }
    }
}

void GraphView::toolbar_row(ui::FileDialog& dialog) {
    // One line that never wraps, beside a detail panel too.
    ui::Id scope(static_cast<const void*>(this));
    toolbar_line_.draw("##graph_toolbar", [&] { toolbar(dialog); });
}

float GraphView::toolbar_row_height() const { return toolbar_line_.height(); }

void GraphView::show_list() {
    const std::shared_ptr<GraphNode> r = root.lock();
    if (!r) return;
    graph_list_row(r, selection);
    graph_list_children(*r, selection);
}

void graph_list_row(const std::shared_ptr<GraphNode>& node, std::weak_ptr<GraphNode>& selection) {
    if (!node) return;
    const std::shared_ptr<GraphNode> sel = selection.lock();
    const bool selected = sel && sel->id == node->id;
    ui::Id scope(static_cast<const void*>(node.get()));
    // One group: the next row starts below it whether or not the payload adds extras.
    ui::Group row;
    const float row_height = ImGui::GetFrameHeight();

    const Rgba colour = node->payload ? node->payload->payload_colour() : Rgba{};
    if (!colour.is_none()) {
        const Rgba marker = scale_linear(colour, 0.7f);
        if (!marker.is_none()) {
            // U+23FA is in none of our fonts: the marker is drawn as a filled circle.
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            const float size = ImGui::GetFontSize();
            ImGui::Dummy(ImVec2(size, row_height));
            ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(pos.x + size * 0.5f, pos.y + row_height * 0.5f),
                                                        size * 0.32f, to_im(marker));
            ImGui::SameLine();
        }
    }

    const ui::ShownLabel shown_title(node->payload ? node->payload->payload_title() : std::string_view{});
    const std::string_view title = shown_title.view();
    const ImVec2 text = ImGui::CalcTextSize(title.data(), title.data() + title.size(), false);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    if (ImGui::Selectable("##title", selected, 0, ImVec2(std::max(text.x, 1.0f), row_height))) selection = node;
    ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x, pos.y + (row_height - text.y) * 0.5f),
                                        ImGui::GetColorU32(ImGuiCol_Text), title.data(),
                                        title.data() + title.size());
    ImGui::SameLine();
    if (node->payload) node->payload->payload_row_extra();
}

void graph_list_children(const GraphNode& node, std::weak_ptr<GraphNode>& selection) {
    std::vector<const GraphNode*> path;
    list_children(node, selection, path);
}

std::expected<SaveOutcome, std::string> export_svg(const GraphView& view, ui::FileDialog& dialog) {
    if (view.nodes.empty()) return std::unexpected(std::string("the graph has no nodes to save"));
    const auto path = dialog.save_file(ui::FileDialogRequest{"Save SVG", {ui::FileFilter{"svg", {"svg"}}}, "", {}});
    if (!path) return SaveOutcome::Cancelled;
    auto document = svg_document(view, svg_style());
    if (!document) return std::unexpected(std::move(document.error()));
    if (auto written = write_file_replacing(*path, *document); !written)
        return std::unexpected(std::move(written.error()));
    return SaveOutcome::Saved;
}

}  // namespace velk::graph_view
