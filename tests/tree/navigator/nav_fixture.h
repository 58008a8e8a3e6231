#pragma once
// A small object tree drawn in a headless window: root -> group G {host H
// {instances I1, I2}, cluster C {I1}}, group G2, and an empty group E.
// Probe nodes log what the children loop calls on them.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "support/test_agent.h"
#include "tree/group/group.h"
#include "tree/navigator/rules.h"
#include "tree/tree.h"
#include "ui/popup_escape.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <vector>

namespace velk::tree::navigator::testing {

// A node of any kind that logs "refresh <name>" and "poll <name>"; a refresh
// also notes whether the init flag was already cleared.
class Probe : public Node {
public:
    Probe(NodeHeader header, std::vector<std::string>* log) : Node(std::move(header)), log_(log) {}
    void refresh() override { log_->push_back("refresh " + name() + (is_init() ? " init" : "")); }
    void poll_tree() override { log_->push_back("poll " + name()); }

private:
    std::vector<std::string>* log_;
};

struct NavFixture {
    test::TestAgent server;
    test::GuiHarness gui;
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    std::vector<std::string> log;
    const info_rows::Language* lang = &info_rows::english();

    std::shared_ptr<group::Group> g, g2, e;
    NodeRef h, c, i1, i2;

    static constexpr NodeId kG{1, 0, 0, NodeType::Group};
    static constexpr NodeId kG2{2, 0, 0, NodeType::Group};
    static constexpr NodeId kE{3, 0, 0, NodeType::Group};
    static constexpr NodeId kH{5, 1, 0, NodeType::Host};
    static constexpr NodeId kC{6, 1, 0, NodeType::Cluster};
    static constexpr NodeId kI1{9, 5, 9, NodeType::Instance};
    static constexpr NodeId kI2{10, 5, 10, NodeType::Instance};

    NavFixture() {
        agent->host = "127.0.0.1";
        agent->port = server.port();
        agent->kvb_port = 6000;
        g = make_group(kG, "G");
        g2 = make_group(kG2, "G2");
        e = make_group(kE, "E");
        h = probe(kH, "H");
        c = probe(kC, "C");
        i1 = probe(kI1, "I1");
        i2 = probe(kI2, "I2");
        h->header_mut().children = {i1, i2};
        c->header_mut().children = {i1};
        g->add_child(h);
        g->add_child(c);
        tree.root->add_child(g);
        tree.root->add_child(g2);
        tree.root->add_child(e);
    }

    std::shared_ptr<group::Group> make_group(NodeId id, std::string name) {
        return std::make_shared<group::Group>(NodeHeader(id, std::move(name), "", net::make_address(), agent),
                                              tree.view_kind);
    }
    NodeRef probe(NodeId id, std::string name) {
        return std::make_shared<Probe>(NodeHeader(id, std::move(name), "", net::make_address(), agent), &log);
    }

    // The navigator's top level as the tree view draws it, after the
    // console's Escape has closed the popup on top, as in every frame.
    void draw() {
        ui::close_popup_on_escape();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({700, 700});
        ui_window();
    }
    void ui_window() {
        ImGui::Begin("nav", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        for (const NodeRef& child : tree.root->children()) {
            const NodeRef current = tree.current();
            const RowFlags flags =
                child->show_row(kRootId, tree, child, current && current->id() != child->id(), *lang);
            if (flags & kRowClicked) child->reset_init();
            if (flags & kRowExpanded) child->row_expanded();
            child->poll_tree();
        }
        ImGui::End();
    }
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    void frame() { gui.frame(drawer()); }

    void select(const NodeRef& node) { tree.select_node(node); }

    // Geometry of the line-th drawn row (0 from the top) at depth `depth`.
    ImVec2 line_start(int line, int depth) const {
        const ImGuiWindow* w = test::GuiHarness::window("nav");
        const ImGuiStyle& s = ImGui::GetStyle();
        const float h = ImGui::GetFrameHeight();
        return {w->DC.CursorStartPos.x + depth * s.IndentSpacing, w->DC.CursorStartPos.y + line * (h + s.ItemSpacing.y)};
    }
    ImVec2 label_at(int line, int depth) const {
        const ImVec2 p = line_start(line, depth);
        return {p.x + ImGui::GetFontSize() + 8, p.y + ImGui::GetFrameHeight() / 2};
    }
    ImVec2 expander_at(int line, int depth) const {
        const ImVec2 p = line_start(line, depth);
        return {p.x + ImGui::GetFontSize() / 2, p.y + ImGui::GetFrameHeight() / 2};
    }
    // Idle frames first, so that clicks in a row never make a double click.
    void idle() { gui.frames(24, drawer()); }
    void click(ImVec2 at) {
        idle();
        gui.click(at, drawer());
    }
    void double_click(ImVec2 at) {
        idle();
        gui.double_click(at, drawer());
    }
    void right_click(ImVec2 at) {
        idle();
        gui.move_mouse(at);
        frame();
        gui.press_mouse(1);
        frame();
        gui.release_mouse(1);
        frame();
        frame();
    }

    // Ids of the row widgets, derived the way the rows derive them.
    static ImGuiID row_id(const Node& node, ImGuiID seed) {
        const std::string key = row_key_of(node.id(), node.name());
        return ImHashData(key.data(), key.size(), seed);
    }
    static ImGuiID top_seed() { return ImHashStr("nav"); }
    static ImGuiID in(ImGuiID seed, std::string_view label) { return ImHashStr(label.data(), label.size(), seed); }

    // The open menu's window (the last popup opened), or null.
    static ImGuiWindow* open_menu() {
        ImGuiContext& ctx = *ImGui::GetCurrentContext();
        return ctx.OpenPopupStack.empty() ? nullptr : ctx.OpenPopupStack.back().Window;
    }
    static int open_menus() { return ImGui::GetCurrentContext()->OpenPopupStack.Size; }

    void activate(ImGuiID id) {
        gui.activate(id, drawer());
        frame();
    }

    std::vector<test::RecordedRequest> sent(std::size_t count) {
        server.wait_for_requests(count, std::chrono::seconds(3));
        return server.requests();
    }
};

// The "params" member of a recorded run-preset body, as sent.
inline std::string params_of(const test::RecordedRequest& r) {
    const auto at = r.body.find("\"params\":");
    return at == std::string::npos ? std::string() : r.body.substr(at);
}

}  // namespace velk::tree::navigator::testing
