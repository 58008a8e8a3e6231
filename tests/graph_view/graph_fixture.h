#pragma once
// Small graphs for the graph view tests: nodes with a fixed rectangle and a
// payload that draws a body of a chosen size.
#include "graph_view/graph_view.h"

#include <imgui.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace velk::graph_view::test {

struct TestPayload : GraphPayload {
    std::string title;
    Rgba colour{};
    ImVec2 body{120.0f, 40.0f};
    int body_calls = 0;
    int extra_calls = 0;

    explicit TestPayload(std::string t, Rgba c = {}) : title(std::move(t)), colour(c) {}
    std::string_view payload_title() const override { return title; }
    Rgba payload_colour() const override { return colour; }
    // Whether the body sits in a child window of the node's window, as the
    // lock graph's query view does.
    bool in_child = false;
    void payload_body() override {
        ++body_calls;
        if (!in_child) {
            ImGui::Dummy(body);
            return;
        }
        if (ImGui::BeginChild("##body", body, true)) ImGui::Dummy(ImVec2(body.x * 2.0f, body.y));
        ImGui::EndChild();
    }
    void payload_row_extra() override { ++extra_calls; }
};

// A graph under construction: nodes by id, all in one map.
struct Graph {
    NodeMap nodes;

    Graph() = default;
    Graph(Graph&&) = default;
    Graph& operator=(Graph&&) = default;
    // Cycles among the test's own nodes would outlive it otherwise.
    ~Graph() {
        for (auto& [id, node] : nodes) node->children.clear();
    }

    std::shared_ptr<GraphNode> add(std::uint64_t id, Rect rect = {}, std::string title = {}) {
        if (title.empty()) title = "n" + std::to_string(id);
        auto node = make_graph_node(id, std::make_unique<TestPayload>(std::move(title)));
        node->rect = rect;
        nodes[id] = node;
        return node;
    }
    std::shared_ptr<GraphNode> add_sized(std::uint64_t id, float w, float h) { return add(id, {{0, 0}, {w, h}}); }
    void link(std::uint64_t parent, std::uint64_t child) { link_graph_nodes(nodes.at(parent), nodes.at(child)); }
    void links(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> edges) {
        for (auto [p, c] : edges) link(p, c);
    }
    GraphNode& operator[](std::uint64_t id) { return *nodes.at(id); }
    TestPayload& payload(std::uint64_t id) { return *nodes.at(id)->payload_as<TestPayload>(); }
};

inline Rect rect_at(float x, float y, float w, float h) { return {{x, y}, {x + w, y + h}}; }

}  // namespace velk::graph_view::test
