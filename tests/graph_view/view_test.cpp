#include "graph_view/graph_view.h"

#include "graph_fixture.h"
#include "support/fake_file_dialog.h"
#include "support/gui_harness.h"
#include "ui/frame_request.h"
#include "ui/glyphs.h"
#include "ui/panels.h"
#include "ui/scope.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace velk::graph_view {
namespace {

using test::Graph;
using test::rect_at;

std::string hex(std::uint32_t v) {
    char buf[16];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, 16).ptr);
}

// ImGui places windows on whole points, so a layout repeated from drawn
// rectangles may land a point away.
void expect_near(const Rect& a, const Rect& b, const char* what = "") {
    EXPECT_NEAR(a.min.x, b.min.x, 1.0f) << what;
    EXPECT_NEAR(a.min.y, b.min.y, 1.0f) << what;
    EXPECT_NEAR(a.max.x, b.max.x, 1.0f) << what;
    EXPECT_NEAR(a.max.y, b.max.y, 1.0f) << what;
}

struct ViewFixture : ::testing::Test {
    velk::test::GuiHarness gui;
    velk::test::FakeFileDialog dialog;
    Graph g;
    GraphView view;
    bool with_toolbar = false;
    int repaints = 0;
    // Runs between the toolbar and the graph, to look at what the toolbar did in its own frame.
    std::function<void()> after_toolbar;

    void build(std::optional<std::uint64_t> root) {
        view = GraphView(root ? g.nodes.at(*root) : nullptr, g.nodes);
        view.request_repaint = [this] { ++repaints; };
    }
    void draw() {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        if (with_toolbar) view.toolbar_row(dialog);
        if (after_toolbar) after_toolbar();
        view.show();
    }
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    void frame() { gui.frame(drawer()); }
    // Frames until the first layout has run.
    void settle() {
        for (int i = 0; i < 10 && (view.relayout || i < 2); ++i) frame();
        ASSERT_FALSE(view.relayout) << "the layout never ran";
        frame();
    }
    std::string window_name(std::uint64_t id) const {
        return "###" + node_window_key(id) + "/" + hex(view.window_salt());
    }
    ImGuiWindow* node_window(std::uint64_t id) const { return velk::test::GuiHarness::window(window_name(id)); }
    ImGuiWindow* minimap_window() const {
        return velk::test::GuiHarness::window("MiniMap###graph_minimap/" + hex(view.window_salt()));
    }
    // The toolbar's row is a child window of the host, in the view's own ID scope.
    ImGuiID toolbar_id(const char* key) const {
        const GraphView* self = &view;
        const ImGuiID row = ImHashStr("##graph_toolbar", 0, ImHashData(&self, sizeof self, ImHashStr("##host")));
        char name[64];
        std::snprintf(name, sizeof name, "##host/##graph_toolbar_%08X", row);
        return ImHashStr(key, 0, ImHashData(&self, sizeof self, ImHashStr(name)));
    }
    Rect view_rect() const { return view.painter->clip; }
    void tree(bool open = false) {
        for (std::uint64_t id : {0, 1, 2, 3}) g.add(id)->open = open;
        g.links({{0, 1}, {0, 2}, {1, 3}});
    }
};

TEST_F(ViewFixture, FirstLayoutWaitsForMeasuredWindowsThenCentresTheSelection) {
    tree();
    build(0);
    frame();
    EXPECT_TRUE(view.painter.has_value());
    EXPECT_TRUE(view.relayout) << "windows have no size in their first frame";
    EXPECT_GT(repaints, 0) << "a pending layout asks for more frames";
    settle();
    ASSERT_NE(node_window(0), nullptr);
    const Rect v = view_rect();
    // Node 0 is the selection: one node height below the top, centred across.
    EXPECT_NEAR(g[0].rect.centre().x, v.centre().x, 1.0f);
    EXPECT_NEAR(g[0].rect.centre().y, v.min.y + g[0].rect.height(), 1.0f);
    EXPECT_LT(g[0].rect.max.y, g[1].rect.min.y) << "children below their parent";
    EXPECT_TRUE(g[0].selected);
    for (std::uint64_t id : {0, 1, 2, 3}) {
        ImGuiWindow* w = node_window(id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Collapsed) << "nodes start closed";
        EXPECT_EQ(g[id].rect.min.x, w->Pos.x);
    }
}

// A view shown for the first time by an owner that set no repaint callback
// (the cached-plan and lock graphs), run as the event loop runs it: three
// frames after the event that brought the graph, then as long as the view
// asks for one more. The windows the last frame drew stand where their nodes
// are, in view: also with nothing selected, and with no root.
TEST_F(ViewFixture, FirstShowEndsWithTheGraphDrawnInViewWithoutInput) {
    struct Case {
        const char* name;
        bool has_root;
        bool keep_selection;
    };
    for (const Case c : {Case{"selection", true, true}, Case{"nothing selected", true, false},
                         Case{"no root, nothing selected", false, false}}) {
        SCOPED_TRACE(c.name);
        g = Graph{};
        tree(true);  // open windows take frames to settle their sizes
        build(c.has_root ? std::optional<std::uint64_t>(0) : std::nullopt);
        view.request_repaint = nullptr;
        if (!c.keep_selection) view.selection.reset();
        ui::FrameRequest more;
        ui::install_frame_request(&more);
        int frames = 0;
        for (int wanted = 3; wanted > 0 && frames < 30; ++frames) {
            frame();
            if (more.wanted) wanted = std::max(wanted, 2);
            more.wanted = false;
            --wanted;
        }
        ui::install_frame_request(nullptr);
        EXPECT_LT(frames, 30) << "the view kept asking for frames";
        EXPECT_FALSE(view.relayout);
        const Rect v = view_rect();
        for (std::uint64_t id : {0, 1, 2, 3}) {
            SCOPED_TRACE(id);
            const ImGuiWindow* w = node_window(id);
            ASSERT_NE(w, nullptr);
            EXPECT_NEAR(w->Pos.x, g[id].rect.min.x, 1.0f) << "drawn where the layout put it";
            EXPECT_NEAR(w->Pos.y, g[id].rect.min.y, 1.0f);
            EXPECT_TRUE(g[id].rect.intersects(v));
        }
        // The root leads: one node height below the top, centred across.
        EXPECT_NEAR(g[0].rect.centre().x, v.centre().x, 1.0f);
    }
}

// Reposition keeps the selection where it is on screen, but a selection
// panned out of view comes back with it.
TEST_F(ViewFixture, RepositionBringsAGraphPannedOutOfViewBack) {
    tree();
    build(0);
    with_toolbar = true;
    settle();
    view.translate_all({5000, 0});
    gui.activate(toolbar_id("###reposition"), drawer());
    for (std::uint64_t id : {0, 1, 2, 3}) EXPECT_TRUE(g[id].rect.intersects(view_rect())) << id;
    // One still in view stays put.
    view.translate_all({40, 0});
    const Rect kept = g[0].rect;
    gui.activate(toolbar_id("###reposition"), drawer());
    expect_near(g[0].rect, kept);
}

TEST_F(ViewFixture, SettledGraphIsNotLaidOutAgainAndKeepsAMovedNode) {
    // The root does not reach node 3, whose open flag differs from node 5's:
    // comparing the drawn nodes with the whole map would see a change every frame.
    for (std::uint64_t id : {0, 3, 5}) g.add(id);
    g.link(0, 5);
    g[3].open = true;
    build(0);
    settle();
    g[5].rect = g[5].rect.translated({40, 25});
    const Rect moved = g[5].rect;
    const int before = repaints;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(view.relayout);
    EXPECT_EQ(g[5].rect, moved);
    EXPECT_EQ(repaints, before) << "no layout, no repaint requests";
}

TEST_F(ViewFixture, DraggingTheBackgroundPansEveryNode) {
    tree();
    g.add(7, rect_at(5, 5, 10, 10));  // in the map but not reached from the root
    build(0);
    settle();
    std::map<std::uint64_t, Rect> before;
    for (auto& [id, n] : g.nodes) before[id] = n->rect;
    const Rect v = view_rect();
    const ImVec2 start(v.min.x + 30, v.max.y - 200);
    gui.move_mouse(start);
    frame();
    gui.press_mouse();
    frame();
    gui.move_mouse({start.x + 10, start.y - 5});
    frame();
    gui.release_mouse();
    frame();
    for (auto& [id, n] : g.nodes) EXPECT_EQ(n->rect, before[id].translated({10, -5})) << "node " << id;
}

TEST_F(ViewFixture, DraggingANodeSelectsItAndItStaysWhereDropped) {
    tree();
    build(0);
    settle();
    ImGuiWindow* w = node_window(2);
    ASSERT_NE(w, nullptr);
    const ImRect bar = w->TitleBarRect();
    const ImVec2 grab(bar.Max.x - 4, bar.GetCenter().y);
    const Rect start = g[2].rect;
    gui.move_mouse(grab);
    frame();
    gui.press_mouse();
    frame();
    gui.move_mouse({grab.x + 30, grab.y + 20});
    frame();
    gui.release_mouse();
    frame();
    frame();
    EXPECT_EQ(view.selection.lock(), g.nodes.at(2));
    EXPECT_TRUE(g[2].selected);
    EXPECT_FALSE(g[0].selected);
    EXPECT_EQ(g[2].rect, start.translated({30, 20}));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(g[2].rect, start.translated({30, 20}));
}

TEST_F(ViewFixture, CollapsingAWindowLaysTheGraphOutAgain) {
    tree(true);
    build(0);
    settle();
    ImGuiWindow* w = node_window(1);
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->Collapsed);
    EXPECT_EQ(g.payload(1).body.x, 120.0f);
    const float open_height = g[1].rect.height();
    bool raised = false;
    after_toolbar = [&] {};
    gui.activate(ImGui::GetIDWithSeed("#COLLAPSE", nullptr, w->ID), [&] {
        draw();
        raised = raised || view.relayout;
    });
    frame();
    raised = raised || view.relayout;
    EXPECT_FALSE(g[1].open);
    EXPECT_TRUE(raised);
    settle();
    EXPECT_LT(g[1].rect.height(), open_height);
    EXPECT_TRUE(w->Collapsed);
}

TEST_F(ViewFixture, ToolbarControlsActInTheFrameTheyAreClicked) {
    tree();
    build(0);
    with_toolbar = true;
    settle();
    const Rect laid = g[3].rect;
    // Drawing alone never moves a node away from its rectangle, so the first
    // change seen right after the toolbar is the toolbar's own doing.
    std::optional<Rect> seen;
    Rect moved;
    after_toolbar = [&] {
        if (!seen && g[3].rect != moved) seen = g[3].rect;
    };

    moved = g[3].rect = laid.translated({200, 100});
    gui.activate(toolbar_id("###reposition"), drawer());
    expect_near(g[3].rect, laid);
    ASSERT_TRUE(seen);
    expect_near(*seen, laid, "laid out before the graph was drawn");
    EXPECT_FALSE(view.relayout);

    seen.reset();
    moved = g[3].rect = laid.translated({200, 100});
    gui.activate(toolbar_id("###left_to_right"), drawer());
    EXPECT_EQ(view.direction, Direction::LeftToRight);
    EXPECT_LT(g[0].rect.max.x, g[1].rect.min.x) << "children to the right";
    EXPECT_NEAR(g[0].rect.centre().x, view_rect().min.x + g[0].rect.width(), 1.0f) << "panned to the selection";

    // The direction already chosen still lays out and pans again.
    const Rect lr = g[3].rect;
    moved = g[3].rect = lr.translated({-50, 60});
    seen.reset();
    gui.activate(toolbar_id("###left_to_right"), drawer());
    EXPECT_EQ(view.direction, Direction::LeftToRight);
    expect_near(g[3].rect, lr);
    ASSERT_TRUE(seen);
    expect_near(*seen, lr, "laid out before the graph was drawn");

    gui.activate(toolbar_id("###open_all"), drawer());
    for (auto& [id, n] : g.nodes) EXPECT_TRUE(n->open);
    settle();
    EXPECT_FALSE(node_window(3)->Collapsed);
    EXPECT_GE(g[3].rect.height(), 40.0f) << "laid out with the opened sizes";

    gui.activate(toolbar_id("###close_all"), drawer());
    for (auto& [id, n] : g.nodes) EXPECT_FALSE(n->open);
    settle();
    EXPECT_TRUE(node_window(3)->Collapsed);

    const ImGuiID pan = toolbar_id("###pan_to_selection");
    view.translate_all({300, 300});
    gui.activate(pan, drawer());
    EXPECT_NEAR(g[0].rect.centre().x, view_rect().min.x + g[0].rect.width(), 1.0f);
}

TEST_F(ViewFixture, RepositionBeforeTheFirstFrameMovesNothing) {
    tree();
    g[1].rect = rect_at(3, 4, 50, 20);
    build(0);
    view.relayout = false;
    view.layout(27.0f);
    EXPECT_EQ(g[1].rect, rect_at(3, 4, 50, 20));
    view.set_all_open(false);
    EXPECT_TRUE(view.relayout);
}

TEST_F(ViewFixture, CloseAllBeforeTheWindowsExistSeedsThem) {
    tree(true);
    build(0);
    view.set_all_open(false);
    for (auto& [id, n] : g.nodes) EXPECT_FALSE(n->open);
    settle();
    for (std::uint64_t id : {0, 1, 2, 3}) EXPECT_TRUE(node_window(id)->Collapsed) << id;
    EXPECT_EQ(g.payload(1).body_calls, 0);
}

TEST_F(ViewFixture, SaveWritesTheFileAndShowsAFailureUntilASaveSucceeds) {
    char tmpl[] = "/tmp/velk_graph_XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    tree();
    build(0);
    with_toolbar = true;
    settle();

    dialog.answer(dir / "missing" / "graph.svg");
    gui.activate(toolbar_id("###save_svg"), drawer());
    ASSERT_EQ(dialog.calls.size(), 1u);
    EXPECT_TRUE(dialog.calls[0].save);
    EXPECT_EQ(dialog.calls[0].request.title, "Save SVG");
    EXPECT_EQ(dialog.calls[0].request.file_name, "");
    ASSERT_EQ(dialog.calls[0].request.filters.size(), 1u);
    EXPECT_EQ(dialog.calls[0].request.filters[0].name, "svg");
    EXPECT_EQ(dialog.calls[0].request.filters[0].extensions, std::vector<std::string>{"svg"});
    ASSERT_TRUE(view.save_error.has_value());
    EXPECT_NE(view.save_error->find("graph.svg"), std::string::npos);

    dialog.answer(std::nullopt);  // cancelled: nothing changes
    gui.activate(toolbar_id("###save_svg"), drawer());
    EXPECT_TRUE(view.save_error.has_value());

    dialog.answer(dir / "graph.svg");
    gui.activate(toolbar_id("###save_svg"), drawer());
    EXPECT_FALSE(view.save_error.has_value());
    std::ifstream in(dir / "graph.svg");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str().starts_with("<svg viewBox=\"0 0 "));
    EXPECT_NE(text.str().find(">\nn3\n</text>"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST_F(ViewFixture, EmptyGraphCannotBeSaved) {
    build(std::nullopt);
    with_toolbar = true;
    settle();
    dialog.answer("/tmp/never.svg");
    gui.activate(toolbar_id("###save_svg"), drawer());
    EXPECT_TRUE(dialog.calls.empty());
    const auto direct = export_svg(view, dialog);
    EXPECT_FALSE(direct.has_value());
    EXPECT_TRUE(dialog.calls.empty());
}

TEST_F(ViewFixture, MinimapAppearsWhenANodeSticksOutAndPans) {
    tree();
    build(0);
    settle();
    ASSERT_TRUE(minimap_window() == nullptr || !minimap_window()->Active) << "the graph fits";

    // One node a single point past the left edge.
    const Rect v = view_rect();
    g[2].rect = g[2].rect.translated({v.min.x - 1.0f - g[2].rect.min.x, 0});
    frame();
    frame();
    ImGuiWindow* map = minimap_window();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->Active);
    EXPECT_NEAR(map->Pos.x, v.min.x, 1.0f);
    EXPECT_NEAR(map->Pos.y + map->Size.y, v.max.y, 1.0f);
    EXPECT_GT(view.minimap_scale, 0.0f);
    EXPECT_LE(view.minimap_scale, 0.25f);

    // Pressing a corner of the map brings that point to the view's centre:
    // every node moves alike, also one the root does not reach.
    auto stray = g.add(9, rect_at(300, 300, 10, 10));
    view.nodes[9] = stray;
    std::map<std::uint64_t, Rect> before;
    for (auto& [id, n] : g.nodes) before[id] = n->rect;
    const ImVec2 corner(map->Pos.x + map->Size.x - 8, map->Pos.y + 8);
    gui.move_mouse(corner);
    frame();
    gui.press_mouse();
    frame();
    const Vec2 moved = g[0].rect.min - before[0].min;
    EXPECT_GT(std::abs(moved.x) + std::abs(moved.y), 1.0f);
    for (auto& [id, n] : g.nodes) {
        EXPECT_NEAR(n->rect.min.x - before[id].min.x, moved.x, 0.01f) << id;
        EXPECT_NEAR(n->rect.min.y - before[id].min.y, moved.y, 0.01f) << id;
    }

    // Dragging 10 points to the right moves the graph 10 / scale to the left.
    for (int i = 0; i < 4; ++i) frame();  // the press settles the pressed point in the centre
    ImGuiWindow* still = minimap_window();
    ASSERT_TRUE(still && still->Active);
    const Rect held = g[0].rect;
    gui.move_mouse({corner.x + 10, corner.y});
    frame();
    const float scale = view.minimap_scale;
    EXPECT_NEAR(g[0].rect.min.x - held.min.x, -10.0f / scale, 0.5f);
    gui.release_mouse();
    frame();
}

TEST_F(ViewFixture, OnlyWindowsInViewAreShownOnceSettledAndThoseAreClipped) {
    g.add(0);
    for (std::uint64_t id = 1; id <= 60; ++id) {
        g.add(id);
        g.link(0, id);
    }
    build(0);
    settle();
    const Rect v = view_rect();
    int shown = 0;
    for (auto& [id, n] : g.nodes) {
        ImGuiWindow* w = node_window(id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Active, n->rect.intersects(v)) << id;
        shown += w->Active ? 1 : 0;
        EXPECT_EQ(n->in_view, n->rect.intersects(v));
        if (!w->Active) continue;
        for (const ImDrawCmd& cmd : w->DrawList->CmdBuffer) {
            EXPECT_GE(cmd.ClipRect.x, v.min.x);
            EXPECT_LE(cmd.ClipRect.z, v.max.x);
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 61) << "sixty leaves side by side do not fit";

    // A pending layout shows every window again, since it needs their sizes.
    view.relayout = true;
    frame();
    for (auto& [id, n] : g.nodes) EXPECT_TRUE(node_window(id)->Active) << id;
}

// A title and a body of text, to see whether a window tessellates its glyphs.
struct TextPayload : GraphPayload {
    std::string title;
    std::string line;
    TextPayload(std::string t, std::string l) : title(std::move(t)), line(std::move(l)) {}
    std::string_view payload_title() const override { return title; }
    void payload_body() override { ImGui::TextUnformatted(line.data(), line.data() + line.size()); }
};

TEST_F(ViewFixture, WindowsHiddenWhileMeasuredDrawNoTextYetTakeTheirSize) {
    const std::string line(20, 'b');
    // Node 1 has no text: what its window draws is the frame alone.
    for (std::uint64_t id : {0, 1}) {
        auto node = make_graph_node(id, id == 0 ? std::make_unique<TextPayload>(std::string(10, 'T'), line)
                                                : std::make_unique<TextPayload>("", ""));
        node->open = true;
        node->rect = rect_at(500, 300, 10, 10);  // the windows in the middle of the view, unclipped
        g.nodes[id] = node;
    }
    g.link(0, 1);
    build(0);
    frame();
    ImGuiWindow* text = node_window(0);
    ImGuiWindow* bare = node_window(1);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bare, nullptr);
    ASSERT_TRUE(text->Hidden) << "a new window measures itself unseen";
    EXPECT_EQ(text->DrawList->VtxBuffer.Size, 0) << "neither its frame nor its title nor its body is tessellated";
    frame();
    ASSERT_FALSE(text->Hidden);
    EXPECT_GE(text->DrawList->VtxBuffer.Size, bare->DrawList->VtxBuffer.Size + 4 * 30)
        << "once shown, its text is drawn";
    const float body = ImGui::CalcTextSize(line.c_str()).x + 2.0f * ImGui::GetStyle().WindowPadding.x;
    EXPECT_GE(g[0].rect.width(), body) << "the unseen frame measured the whole body";
    settle();
    EXPECT_GE(g[0].rect.width(), body);
}

TEST_F(ViewFixture, ZeroAreaDrawsNoWindows) {
    tree();
    build(0);
    auto squeezed = [&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        ImGui::Dummy(ImVec2(10, 2000));
        view.show();
    };
    gui.frames(3, squeezed);
    EXPECT_FALSE(view.painter.has_value());
    EXPECT_EQ(node_window(0), nullptr);
    EXPECT_TRUE(view.relayout);
}

TEST_F(ViewFixture, OutsideTextInTitlesIsShownAsIsAndKeepsIdentities) {
    const char* titles[] = {"%s%n%d", "{}{0}", "a##b", "x###y", "\xff\xfe\xc3", ""};
    std::uint64_t id = 0;
    for (const char* t : titles) g.add(id++, {}, t[0] ? t : " ");
    for (std::uint64_t i = 1; i < id; ++i) g.link(0, i);
    g.payload(5).title.clear();
    build(0);
    settle();
    for (std::uint64_t i = 0; i < id; ++i) {
        ImGuiWindow* w = node_window(i);
        ASSERT_NE(w, nullptr) << i;
        EXPECT_TRUE(w->Active);
    }
    // The title's full width counts, also past "##".
    EXPECT_GT(node_window(2)->Size.x, node_window(5)->Size.x);

    // A second view with the same ids in the same frame gets windows of its own.
    Graph other;
    other.add(0);
    GraphView second(other.nodes.at(0), other.nodes);
    auto two = [&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        {
            ui::Child left("##left", ImVec2(600, 0));
            view.show();
        }
        ImGui::SameLine();
        {
            ui::Child right("##right", ImVec2(600, 0));
            second.show();
        }
    };
    gui.frames(4, two);
    EXPECT_NE(view.window_salt(), second.window_salt());
    EXPECT_NE(node_window(0), nullptr);
    EXPECT_NE(velk::test::GuiHarness::window("###node_0/" + hex(second.window_salt())), node_window(0));
}

// The area tests' graph: a root with two children, one with a child.
void four_node_tree(Graph& graph) {
    for (std::uint64_t id : {0, 1, 2, 3}) graph.add(id);
    graph.links({{0, 1}, {0, 2}, {1, 3}});
}

// Frames of `draw` until the view's first layout has run.
void first_layout(velk::test::GuiHarness& gui, const GraphView& v, const std::function<void()>& draw) {
    for (int i = 0; i < 10 && (v.relayout || i < 2); ++i) gui.frame(draw);
    ASSERT_FALSE(v.relayout) << "the layout never ran";
}

// Node rectangles are screen points: when the graph area moves (a divider
// dragged, a side panel opened above or beside it) every node moves with it,
// and a window that grows to the right or down moves nothing.
TEST_F(ViewFixture, TheGraphKeepsItsPlaceInItsAreaWhenTheAreaMoves) {
    struct Case {
        const char* name;
        ImVec2 before, after;  // the area's offset in the host
        ImVec2 size_before, size_after;
    };
    for (const Case& c : {Case{"divider moved down", {0, 0}, {0, 130}, {1280, 800}, {1280, 800}},
                          Case{"panel opened on the left", {0, 0}, {310, 0}, {1280, 800}, {1280, 800}},
                          Case{"panel closed again", {310, 40}, {0, 0}, {1280, 800}, {1280, 800}},
                          Case{"window grown", {0, 0}, {0, 0}, {900, 550}, {1600, 1000}}}) {
        SCOPED_TRACE(c.name);
        velk::test::GuiHarness own({1700, 1100});
        Graph graph;
        four_node_tree(graph);
        GraphView v(graph.nodes.at(0), graph.nodes);
        ImVec2 offset = c.before, size = c.size_before;
        const auto draw = [&] {
            ui::PanelWindow host("##host", {0, 0}, size);
            ImGui::Dummy(ImVec2(1.0f, std::max(offset.y, 1.0f)));
            if (offset.x > 0.0f) {
                ImGui::Dummy(ImVec2(offset.x, 1.0f));
                ImGui::SameLine(0.0f, 0.0f);
            }
            v.show();
        };
        ASSERT_NO_FATAL_FAILURE(first_layout(own, v, draw));
        own.frame(draw);
        const Vec2 area_before = v.painter->clip.min;
        std::map<std::uint64_t, Rect> laid;
        for (const auto& [id, node] : graph.nodes) laid[id] = node->rect;
        offset = c.after;
        size = c.size_after;
        own.frames(3, draw);
        const Vec2 moved = v.painter->clip.min - area_before;
        EXPECT_EQ(moved.x, c.after.x - c.before.x);
        EXPECT_FALSE(v.relayout) << "following the area is no layout";
        for (const auto& [id, node] : graph.nodes) expect_near(node->rect, laid[id].translated(moved));
    }
}

// An area that shrinks (the window made smaller, a divider moved in) keeps
// what was in view: the selection that was in view and would leave the
// smaller area comes back half its size in from the edge it crossed, one
// still inside stays, and a graph panned away from the selection keeps the
// view's centre where the area shrank.
TEST_F(ViewFixture, AnAreaThatShrinksKeepsWhatWasInView) {
    enum class Expect { SelectionInside, Unmoved, CentreKept };
    struct Case {
        const char* name;
        Vec2 pan;  // after the first layout, from the selection centred at the top
        ImVec2 size_before, size_after;
        Expect expect;
    };
    for (const Case& c : {Case{"selection on the right, narrower", {600, 0}, {1600, 1000}, {900, 1000},
                               Expect::SelectionInside},
                          Case{"selection at the foot, lower", {0, 800}, {1600, 1000}, {1600, 550},
                               Expect::SelectionInside},
                          Case{"both at once", {600, 800}, {1600, 1000}, {900, 550}, Expect::SelectionInside},
                          Case{"selection still inside", {-600, 0}, {1600, 1000}, {900, 550}, Expect::Unmoved},
                          Case{"selection panned away", {2500, 0}, {1600, 1000}, {900, 550}, Expect::CentreKept}}) {
        SCOPED_TRACE(c.name);
        velk::test::GuiHarness own({1700, 1100});
        Graph graph;
        four_node_tree(graph);
        GraphView v(graph.nodes.at(0), graph.nodes);
        ImVec2 size = c.size_before;
        const auto draw = [&] {
            ui::PanelWindow host("##host", {0, 0}, size);
            v.show();
        };
        ASSERT_NO_FATAL_FAILURE(first_layout(own, v, draw));
        v.translate_all(c.pan);
        own.frame(draw);
        const Rect before = v.painter->clip;
        std::map<std::uint64_t, Rect> laid;
        for (const auto& [id, node] : graph.nodes) laid[id] = node->rect;
        size = c.size_after;
        own.frames(3, draw);
        const Rect after = v.painter->clip;
        ASSERT_LT(after.width() * after.height(), before.width() * before.height()) << "the area shrank";
        EXPECT_FALSE(v.relayout) << "keeping the view is no layout";
        const Rect sel = graph[0].rect;
        // The nodes keep their places to one another whatever moved.
        const Vec2 moved = sel.min - laid[0].min;
        for (const auto& [id, node] : graph.nodes) expect_near(node->rect, laid[id].translated(moved));
        switch (c.expect) {
            case Expect::SelectionInside:
                EXPECT_GE(sel.min.x, after.min.x - 1.0f);
                EXPECT_LE(sel.max.x, after.max.x + 1.0f);
                EXPECT_GE(sel.min.y, after.min.y - 1.0f);
                EXPECT_LE(sel.max.y, after.max.y + 1.0f);
                // Half its size in from the edge it crossed, not flush with it nor further in.
                if (laid[0].max.x > after.max.x) {
                    EXPECT_NEAR(sel.max.x, after.max.x - sel.width() / 2, 1.0f);
                }
                if (laid[0].max.y > after.max.y) {
                    EXPECT_NEAR(sel.max.y, after.max.y - sel.height() / 2, 1.0f);
                }
                break;
            case Expect::Unmoved:
                EXPECT_NEAR(moved.x, 0.0f, 1.0f);
                EXPECT_NEAR(moved.y, 0.0f, 1.0f);
                break;
            case Expect::CentreKept:
                EXPECT_NEAR(moved.x, after.centre().x - before.centre().x, 1.0f);
                EXPECT_NEAR(moved.y, after.centre().y - before.centre().y, 1.0f);
                break;
        }
        // Back to the first size: what the shrinking moved is given back, so
        // the trip leaves every node where it was.
        size = c.size_before;
        own.frames(3, draw);
        for (const auto& [id, node] : graph.nodes) expect_near(node->rect, laid[id]);
        // A pan of the operator's at the smaller size is his: growing then
        // moves nothing.
        size = c.size_after;
        own.frames(3, draw);
        v.translate_all({5, 5});
        own.frame(draw);
        std::map<std::uint64_t, Rect> panned;
        for (const auto& [id, node] : graph.nodes) panned[id] = node->rect;
        size = c.size_before;
        own.frames(3, draw);
        for (const auto& [id, node] : graph.nodes) expect_near(node->rect, panned[id]);
    }
}

// A view moved to another place in memory (its owner's state moved) has new
// window names: ImGui makes the windows anew, and a window in its first,
// measuring frame stands at ImGui's default place. The nodes keep their
// places and their open or closed state.
TEST_F(ViewFixture, AViewWhoseWindowsAreMadeAnewKeepsItsNodes) {
    tree(false);
    g[1].open = true;
    build(0);
    settle();
    std::map<std::uint64_t, Rect> laid;
    for (const auto& [id, node] : g.nodes) laid[id] = node->rect;
    GraphView moved = std::move(view);
    const auto draw = [&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        moved.show();
    };
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        gui.frame(draw);
        for (const auto& [id, node] : g.nodes) {
            expect_near(node->rect, laid[id]);
            EXPECT_EQ(node->open, id == 1) << id;
        }
    }
    ImGuiWindow* w = velk::test::GuiHarness::window("###" + node_window_key(1) + "/" + hex(moved.window_salt()));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Collapsed);
    EXPECT_EQ(w->Pos.x, g[1].rect.min.x);
}

// The toolbar keeps its one line: in an area narrower than its controls the
// line scrolls sideways, with its scroll bar above the graph rather than
// over it; a wide area has no scroll bar and no room kept for one.
TEST_F(ViewFixture, TheToolbarRowScrollsSidewaysWhenItDoesNotFit) {
    tree();
    build(0);
    for (const float width : {220.0f, 1200.0f}) {
        SCOPED_TRACE(width);
        const auto draw = [&] {
            ui::PanelWindow host("##host", {0, 0}, {width, 600});
            view.toolbar_row(dialog);
            view.show();
        };
        gui.frames(4, draw);
        ImGuiWindow* row = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).starts_with("##host/##graph_toolbar_")) row = w;
        ASSERT_NE(row, nullptr);
        const bool narrow = width < 500.0f;
        EXPECT_EQ(row->ScrollbarX, narrow);
        EXPECT_NEAR(row->ContentSize.y, ImGui::GetFrameHeight(), 0.5f) << "one line";
        EXPECT_GE(row->InnerRect.GetHeight(), ImGui::GetFrameHeight() - 1.0f) << "the controls above the scroll bar";
        if (narrow) EXPECT_GE(row->ScrollMax.x, row->ContentSize.x - row->InnerRect.GetWidth() - 0.5f);
        EXPECT_GE(view.painter->clip.min.y, row->Pos.y + row->Size.y) << "the graph starts below the row";
    }
}

TEST_F(ViewFixture, ListRowsFollowChildrenAndStopAtACycle) {
    g.add(0, {}, "root");
    g.add(1, {}, "child");
    g.add(2, {}, "leaf");
    g.links({{0, 1}, {1, 0}, {1, 2}});
    g.payload(2).colour = {0, 255, 0, 255};
    build(0);
    view.selection = g.nodes.at(2);
    auto list = [&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        view.show_list();
    };
    gui.frame(list);
    EXPECT_EQ(g.payload(0).extra_calls, 2) << "the root's row, and once more where the cycle comes back to it";
    EXPECT_EQ(g.payload(1).extra_calls, 1);
    EXPECT_EQ(g.payload(2).extra_calls, 1);
    // One line a row: a section's triangle ends its node's row, never a line of its own.
    const ImGuiWindow* host = velk::test::GuiHarness::window("##host");
    ASSERT_NE(host, nullptr);
    const float line = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
    EXPECT_LT(host->DC.CursorMaxPos.y - host->DC.CursorStartPos.y, 4.5f * line) << "four rows in four lines";

    // The root's title is the first item of the window: clicking it selects the root.
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    gui.click({pad.x + 6, pad.y + ImGui::GetFrameHeight() * 0.5f}, list);
    EXPECT_EQ(view.selection.lock(), g.nodes.at(0));

    GraphView rootless(nullptr, g.nodes);
    const int before = g.payload(0).extra_calls;
    gui.frame([&] {
        ui::PanelWindow host("##host", {0, 0}, {1280, 800});
        rootless.show_list();
    });
    EXPECT_EQ(g.payload(0).extra_calls, before) << "no root, no list";
}

TEST_F(ViewFixture, BigGraphKeepsEveryDrawListWithinItsIndexRange) {
    // The harness renderer takes no vertex offsets, like a GL 3.0 context:
    // a draw list past 65536 vertices would abort.
    constexpr std::uint64_t kCount = 5000;
    for (std::uint64_t id = 0; id < kCount; ++id) {
        g.add(id)->open = true;
        if (id > 0) g.link((id - 1) / 4, id);
    }
    // Edges far longer than the view, crossing it.
    g.add(kCount, rect_at(-2e6f, -1e5f, 50, 20));
    g.add(kCount + 1, rect_at(2e6f, 1e5f, 50, 20));
    g.link(kCount, kCount + 1);
    g.link(0, kCount);
    build(0);
    settle();
    g[kCount].rect = rect_at(-2e6f, -1e5f, 50, 20);
    g[kCount + 1].rect = rect_at(2e6f, 1e5f, 50, 20);
    frame();
    ImGuiWindow* map = minimap_window();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->Active);
    ImGuiWindow* area = velk::test::GuiHarness::window("##host");
    ASSERT_NE(area, nullptr);
    for (ImGuiWindow* w : {map, area->DC.ChildWindows[0]}) EXPECT_LT(w->DrawList->VtxBuffer.Size, 65536);
    EXPECT_GT(area->DC.ChildWindows[0]->DrawList->VtxBuffer.Size, 100) << "the long edges are drawn where they cross";
}

TEST_F(ViewFixture, ASettledFrameDrawsTheEdgesOfTheLastAndAnyChangeDrawsThemAnew) {
    tree(true);
    build(0);
    settle();
    // The graph area's draw list holds the edges alone.
    auto edges = [&] {
        frame();
        const ImDrawList* list = velk::test::GuiHarness::window("##host")->DC.ChildWindows[0]->DrawList;
        std::vector<float> out;
        for (const ImDrawVert& v : list->VtxBuffer) {
            out.insert(out.end(), {v.pos.x, v.pos.y});
            out.push_back(static_cast<float>(v.col));
        }
        return out;
    };
    const std::vector<float> drawn = edges();
    ASSERT_GT(drawn.size(), 30u);
    EXPECT_EQ(edges(), drawn);
    // Panned, the edges move with their nodes; panned back they stand as before.
    view.translate_all({37, 11});
    const std::vector<float> panned = edges();
    EXPECT_NE(panned, drawn);
    view.translate_all({-37, -11});
    EXPECT_EQ(edges(), drawn);
    // The selected node's edge takes the selection stroke.
    view.selection = g.nodes.at(3);
    edges();
    const std::vector<float> selected = edges();
    EXPECT_NE(selected, drawn);
    view.selection = g.nodes.at(1);
    edges();
    view.selection = g.nodes.at(3);
    edges();
    EXPECT_EQ(edges(), selected);
}

// The same graph drawn twice, each in a context of its own: one view replays
// what its last frame drew where nothing changed, the other draws every frame
// from scratch. After each step both graph areas, both minimaps and what the
// views wrote back must be the same, byte for byte.
TEST(FrameReplay, EveryStepDrawsWhatAFrameFromScratchDraws) {
    struct Side {
        velk::test::GuiHarness gui;
        Graph g;
        GraphView view;
        bool from_scratch = false;
        // A view made as a new reply makes it, over the same nodes.
        void rebuild() {
            view = GraphView(g.nodes.at(0), g.nodes);
            view.replay_frames = !from_scratch;
            view.shelve_windows = !from_scratch;
            view.nodes_change_through_view = !from_scratch;
        }
        void draw_contents() {
            ui::PanelWindow host("##host", {0, 0}, {1280, 800});
            view.show();
        }
        void draw() {
            gui.frame([&] { draw_contents(); });
        }
        std::string area_bytes() const {
            ImGuiWindow* host = velk::test::GuiHarness::window("##host");
            return host ? list_bytes(host->DC.ChildWindows[0]->DrawList) : std::string{};
        }
        std::string minimap_bytes() const {
            ImGuiWindow* map = velk::test::GuiHarness::window("MiniMap###graph_minimap/" + hex(view.window_salt()));
            return map && map->Active ? list_bytes(map->DrawList) : std::string{};
        }
        // The windows rendered, bottom to top, and the one under the mouse:
        // what z-order decides.
        // Each view salts its window names with its own value, and a child
        // window's name ends in an id made from its parent's: both left out.
        std::string window_order() const {
            std::string out;
            const ImDrawData* data = ImGui::GetDrawData();
            for (int i = 0; data && i < data->CmdListsCount; ++i) out.append(data->CmdLists[i]->_OwnerName).append(" ");
            const ImGuiWindow* hovered = GImGui->HoveredWindow;
            out += "| ";
            out += hovered ? hovered->Name : "";
            const std::string salt = "/" + hex(view.window_salt());
            for (std::size_t at = out.find(salt); at != std::string::npos; at = out.find(salt, at))
                out.erase(at, salt.size());
            const std::string child = "/##body_";
            for (std::size_t at = out.find(child); at != std::string::npos; at = out.find(child, at + 1))
                out.erase(at + child.size(), 8);
            return out;
        }
        // The first two nodes by id that lie wholly in view; stacked, the
        // second covers all of the first but its upper left corner.
        std::pair<GraphNode*, GraphNode*> stacked() {
            const Rect v = view.painter->clip;
            std::vector<GraphNode*> inside;
            for (const auto& [id, node] : g.nodes) {
                const Rect& r = node->rect;
                if (r.min.x > v.min.x + 40 && r.min.y > v.min.y + 40 && r.max.x < v.max.x - 40 &&
                    r.max.y < v.max.y - 40 && inside.size() < 2)
                    inside.push_back(node.get());
            }
            return {inside.at(0), inside.at(1)};
        }
        static std::string list_bytes(const ImDrawList* list) {
            std::string out(reinterpret_cast<const char*>(list->VtxBuffer.Data),
                            static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
            out.append(reinterpret_cast<const char*>(list->IdxBuffer.Data),
                       static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
            for (const ImDrawCmd& cmd : list->CmdBuffer)
                out.append(reinterpret_cast<const char*>(&cmd.ElemCount), sizeof cmd.ElemCount);
            return out;
        }
    };
    Side fast, plain;
    for (Side* side : {&fast, &plain}) {
        // Four children a node: the bottom band is far wider than the view.
        for (std::uint64_t id = 0; id < 60; ++id) {
            side->g.add(id);
            if (id > 0) side->g.link((id - 1) / 4, id);
        }
        side->g.payload(7).colour = {200, 40, 0, 255};
        // Open bodies hold a child window, as the lock graph's query view does.
        for (auto& [id, node] : side->g.nodes) side->g.payload(id).in_child = true;
    }
    plain.from_scratch = true;
    // The fast side trusts every change of a node from outside to be told.
    for (Side* side : {&fast, &plain}) side->rebuild();

    struct Step {
        const char* name;
        std::function<void(Side&)> change;
    };
    const std::vector<Step> steps = {
        {"settled", [](Side&) {}},
        {"panned", [](Side& s) { s.view.translate_all({37, -11}); }},
        {"a node out of view moved", [](Side& s) {
             s.g[59].rect = s.g[59].rect.translated({500, 0});
             s.view.nodes_changed();
         }},
        {"a node out of view moved into view", [](Side& s) {
             s.g[58].rect = rect_at(600, 400, 90, 40);
             s.view.nodes_changed();
         }},
        {"a node out of view recoloured", [](Side& s) { s.g.payload(58).colour = {0, 255, 0, 255}; }},
        {"a node in view recoloured", [](Side& s) { s.g.payload(0).colour = {0, 0, 255, 255}; }},
        {"a rectangle written with its own value", [](Side& s) {
             s.g[3].rect = Rect(s.g[3].rect);
             s.view.nodes_changed();
         }},
        {"another selection", [](Side& s) { s.view.selection = s.g.nodes.at(2); }},
        {"selection gone", [](Side& s) { s.view.selection.reset(); }},
        {"a mark set from outside", [](Side& s) {
             s.g[5].selected = true;
             s.view.nodes_changed();
         }},
        {"left to right", [](Side& s) {
             s.view.direction = Direction::LeftToRight;
             s.view.relayout = true;
         }},
        {"every node opened", [](Side& s) { s.view.set_all_open(true); }},
        {"every node closed", [](Side& s) { s.view.set_all_open(false); }},
        {"panned back and forth", [](Side& s) {
             s.view.translate_all({300, 0});
             s.view.translate_all({-300, 0});
         }},
        {"a child linked", [](Side& s) {
             s.g.add(60, rect_at(-900, 2000, 80, 30));
             s.g.link(1, 60);
             s.view.nodes_changed();
         }},
        {"two nodes in view stacked", [](Side& s) {
             auto [low, high] = s.stacked();
             high->rect = low->rect.translated({20, 8});
             s.view.nodes_changed();
         }},
        {"the lower of the two clicked", [](Side& s) {
             auto [low, high] = s.stacked();
             s.gui.click({low->rect.min.x + 4, low->rect.min.y + 4}, [&] { s.draw_contents(); });
             // The mouse rests where the two overlap.
             s.gui.move_mouse({high->rect.min.x + 6, high->rect.min.y + 6});
         }},
        {"every window panned out of view", [](Side& s) { s.view.translate_all({20000, 0}); }},
        {"and back", [](Side& s) { s.view.translate_all({-20000, 0}); }},
        {"the upper of the two clicked", [](Side& s) {
             auto [low, high] = s.stacked();
             s.gui.click({high->rect.max.x - 4, high->rect.max.y - 4}, [&] { s.draw_contents(); });
         }},
        {"panned away and back one frame apart", [](Side& s) {
             s.view.translate_all({0, 9000});
             s.draw();
             s.draw();
             s.view.translate_all({0, -9000});
         }},
        {"a node out of view selected, its edge in view", [](Side& s) {
             for (const auto& [id, node] : s.g.nodes) {
                 const auto parent = node->parents.empty() ? nullptr : node->parents.begin()->second.lock();
                 const Rect v = s.view.painter->clip;
                 if (!node->in_view && parent && v.contains(parent->rect.centre())) {
                     s.view.selection = node;
                     return;
                 }
             }
             FAIL() << "no node out of view under a node in view";
         }},
        {"the earlier selection again", [](Side& s) { s.view.selection = s.g.nodes.at(2); }},
        {"every node opened again", [](Side& s) { s.view.set_all_open(true); }},
        {"open windows panned out of view", [](Side& s) { s.view.translate_all({0, 20000}); }},
        {"and back in", [](Side& s) { s.view.translate_all({0, -20000}); }},
        {"open windows panned away and back one frame apart", [](Side& s) {
             s.view.translate_all({-20000, 0});
             s.draw();
             s.draw();
             s.view.translate_all({20000, 0});
         }},
        {"the view replaced while its windows are set aside", [](Side& s) {
             s.view.translate_all({20000, 20000});
             s.draw();
             s.draw();
             s.rebuild();
         }},
    };
    for (Side* side : {&fast, &plain})
        for (int i = 0; i < 10 && (side->view.relayout || i < 2); ++i) side->draw();
    ASSERT_FALSE(fast.view.relayout);
    ASSERT_FALSE(plain.view.relayout);
    bool minimap_seen = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A change that reaches ImGui (opening windows) goes to its own context.
        for (Side* side : {&fast, &plain}) {
            ImGui::SetCurrentContext(side->gui.context());
            step.change(*side);
        }
        // The frame of the change and the settled frames after it.
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(f);
            fast.draw();
            const std::string fast_area = fast.area_bytes(), fast_map = fast.minimap_bytes();
            const std::string fast_order = fast.window_order();
            plain.draw();
            EXPECT_EQ(fast_order, plain.window_order());
            EXPECT_TRUE(fast_area == plain.area_bytes()) << "graph area";
            EXPECT_TRUE(fast_map == plain.minimap_bytes()) << "minimap";
            minimap_seen = minimap_seen || !fast_map.empty();
            EXPECT_EQ(fast.view.bounds, plain.view.bounds);
            EXPECT_EQ(fast.view.minimap_scale, plain.view.minimap_scale);
            for (const auto& [id, node] : fast.g.nodes) {
                const GraphNode& other = plain.g[id];
                EXPECT_EQ(node->rect, other.rect) << id;
                EXPECT_EQ(node->in_view, other.in_view) << id;
                EXPECT_EQ(node->selected, other.selected) << id;
                EXPECT_EQ(node->open, other.open) << id;
            }
        }
    }
    EXPECT_TRUE(minimap_seen) << "the graph must stick out of the view";
    // The windows out of view left ImGui's lists on the one side only.
    ImGui::SetCurrentContext(fast.gui.context());
    const int fast_windows = GImGui->Windows.Size;
    ImGui::SetCurrentContext(plain.gui.context());
    EXPECT_LT(fast_windows + 30, GImGui->Windows.Size);
}

TEST(GraphColours, WindowFillAndListMarker) {
    EXPECT_EQ(mix_node_fill({27, 27, 27, 255}, {200, 0, 0, 255}), (Rgba{62, 22, 22, 255}));
    EXPECT_EQ(mix_node_fill({27, 27, 27, 255}, {0, 255, 0, 255}), (Rgba{22, 73, 22, 255}));
    // 0.7 in linear light: darker than 0.7 of the byte would be, alpha scaled plainly.
    EXPECT_EQ(scale_linear({0, 255, 0, 255}, 0.7f), (Rgba{0, 218, 0, 179}));
    EXPECT_TRUE(scale_linear({}, 0.7f).is_none());
    EXPECT_EQ(scale_bytes({27, 27, 27, 255}, 0.5f), (Rgba{14, 14, 14, 128}));
    EXPECT_EQ(scale_bytes({248, 248, 248, 255}, 0.5f), (Rgba{124, 124, 124, 128}));
}

}  // namespace
}  // namespace velk::graph_view
