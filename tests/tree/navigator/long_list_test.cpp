// A long open list of rows: the lines out of view are passed as gaps, and
// everything a reader of the navigator sees must be as if every row were
// drawn one by one: where each drawn line stands, the content height, the
// rows that poll, and a reply taken by a row out of view.
#include "info_rows/language.h"
#include "support/gui_harness.h"
#include "tree/instance/database/schemas/schemas_node.h"
#include "tree/navigator/row_index.h"
#include "tree/tree.h"
#include "tree/tree_test_support.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velk::tree::navigator {
namespace {

// Where each drawn line stood (the label is asked for only on a drawn line),
// and which rows polled, in order.
struct Seen {
    std::map<const Node*, float> lines;
    std::vector<const Node*> polls;
};

class Line : public Node {
public:
    Line(NodeHeader header, Seen** seen, bool pollable = false)
        : Node(std::move(header)), seen_(seen), pollable_(pollable) {}
    std::string label_for(std::string_view name) const override {
        (*seen_)->lines[this] = ImGui::GetCurrentWindow()->DC.CursorPos.y;
        return Node::label_for(name);
    }
    void poll_tree() override {
        (*seen_)->polls.push_back(this);
        if (pollable_) has_request = false;
    }
    bool has_tree_poll() const override { return pollable_; }
    bool has_tree_request() const override { return has_request; }
    bool has_request = false;

private:
    Seen** seen_;
    bool pollable_;
};

struct LongList : ::testing::Test {
    test::GuiHarness gui{{1200, 700}};
    agent::AgentHandle agent = std::make_shared<agent::Agent>();
    Tree tree{agent};
    Seen* seen = nullptr;
    std::shared_ptr<Node> folder;
    std::vector<std::shared_ptr<Line>> lines;

    NodeHeader header(NodeId id, std::string name) {
        return NodeHeader(id, std::move(name), "", net::make_address("db1", 5432), agent);
    }
    std::shared_ptr<Line> line(std::uint64_t oid, std::string name, bool pollable = false) {
        return std::make_shared<Line>(header({oid, 2200, 3, NodeType::Table}, std::move(name)), &seen, pollable);
    }
    explicit LongList(std::size_t count = 3000) {
        folder = std::make_shared<Node>(header({2200, 2200, 3, NodeType::Table}, "Tables"));
        for (std::uint64_t i = 0; i < count; ++i) {
            lines.push_back(line(30000 + i, fmt::format("t_{:05}", i), i % 97 == 5));
            folder->header_mut().children.push_back(lines.back());
        }
    }

    struct Pass {
        Seen seen;
        float end_y = 0, max_y = 0, scroll = 0;
    };
    // One frame with two windows alike, scrolled alike: the children loop in
    // the first, each child row drawn one by one in the second.
    // Without `reference` the second window stays empty.
    std::pair<Pass, Pass> frame(float scroll, bool reference = true) {
        Pass gaps, every;
        auto window = [&](const char* name, float x, Pass& pass, const std::function<void()>& rows) {
            ImGui::SetNextWindowPos({x, 10});
            ImGui::SetNextWindowSize({280, 600});
            ImGui::SetNextWindowScroll({0, scroll});
            ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            seen = &pass.seen;
            ImGui::TreePush("rows");
            rows();
            ImGui::TreePop();
            const ImGuiWindow* w = ImGui::GetCurrentWindow();
            pass.end_y = w->DC.CursorPos.y - w->Pos.y + w->Scroll.y;
            pass.max_y = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y;
            pass.scroll = w->Scroll.y;
            ImGui::End();
        };
        gui.frame([&] {
            window("gaps", 0, gaps, [&] { folder->show_children(tree, false, info_rows::english()); });
            window("every", 400, every, [&] {
                if (!reference) return;
                for (const NodeRef& child : folder->children()) {
                    (void)child->show_row(folder->id(), tree, child, false, info_rows::english());
                    child->poll_tree();
                }
            });
        });
        return {gaps, every};
    }
};

// Each drawn line as (name, y), for readable failures.
std::vector<std::pair<std::string, float>> drawn(const Seen& seen) {
    std::vector<std::pair<std::string, float>> out;
    for (const auto& [node, y] : seen.lines) out.emplace_back(node->name(), y);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

TEST_F(LongList, LinesAfterAGapStandWhereEveryRowDrawnPutsThemWithTheSameContentHeight) {
    // Open rows with bodies above and below the view, and the current node
    // inside a closed row, which opens it.
    auto open_above = line(9001, "t_00100a");
    auto open_below = line(9002, "t_02900a");
    for (int i = 0; i < 4; ++i) {
        open_above->header_mut().children.push_back(line(9100 + i, fmt::format("col_{}", i)));
        open_below->header_mut().children.push_back(line(9200 + i, fmt::format("col_{}", i)));
    }
    auto around_current = line(9003, "t_01700a");
    auto deep = line(9300, "deep");
    around_current->header_mut().children.push_back(deep);
    open_above->header().opened = true;
    open_below->header().opened = true;
    NodeList& rows = folder->header_mut().children;
    rows.insert(rows.begin() + 2900, open_below);
    rows.insert(rows.begin() + 1700, around_current);
    rows.insert(rows.begin() + 100, open_above);

    struct Case {
        const char* what;
        float scroll;
        bool select_deep;
    };
    for (const Case& c : {Case{"top", 0, false}, Case{"middle", 43000.5f, false}, Case{"around the current", 51000, true},
                          Case{"past the second open row", 85000, false}, Case{"bottom", 1e9f, true}}) {
        SCOPED_TRACE(c.what);
        if (c.select_deep) tree.select_node(deep);
        else tree.select_node(NodeWeak{});
        frame(c.scroll);  // the scroll applies from the next frame
        const auto [gaps, every] = frame(c.scroll);
        ASSERT_EQ(gaps.scroll, every.scroll);
        EXPECT_GT(gaps.max_y, 3000 * ImGui::GetFrameHeight());
        EXPECT_EQ(gaps.end_y, every.end_y);
        EXPECT_EQ(gaps.max_y, every.max_y);
        ASSERT_FALSE(gaps.seen.lines.empty());
        EXPECT_EQ(drawn(gaps.seen), drawn(every.seen));
        if (c.scroll == 51000) {
            EXPECT_TRUE(gaps.seen.lines.contains(deep.get()));
        }
    }
}

TEST_F(LongList, OutOfViewOnlyRowsWithARequestPollAndInViewEveryRowPolls) {
    lines[2000]->has_request = true;  // of a kind without a tree poll: left alone out of view
    auto waiting = line(8000, "t_02000a", true);
    waiting->has_request = true;
    auto idle = line(8001, "t_02001a", true);
    NodeList& rows = folder->header_mut().children;
    rows.insert(rows.begin() + 2001, waiting);
    rows.insert(rows.begin() + 2002, idle);
    const auto [gaps, every] = frame(0, false);
    std::vector<const Node*> expected;
    for (const auto& [node, y] : gaps.seen.lines) expected.push_back(node);  // the drawn rows poll
    std::vector<const Node*> polled = gaps.seen.polls;
    ASSERT_FALSE(polled.empty());
    EXPECT_EQ(polled.back(), waiting.get());
    polled.pop_back();
    std::sort(polled.begin(), polled.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(polled, expected);
    EXPECT_FALSE(waiting->has_request);
    // Taken: the next frame leaves it alone.
    const auto [later, unused] = frame(0, false);
    for (const Node* n : later.seen.polls) EXPECT_NE(n, waiting.get());
}

TEST_F(LongList, ASchemaListOutOfViewTakesItsReply) {
    auto schemas = std::make_shared<instance::database::schemas::Schemas>(
        header({16384, 16384, 3, NodeType::Schema}, "t_02500a"), "shop");
    schemas->request = testing::answered(
        "schema-list",
        testing::http_reply(200, testing::envelope(
                                     R"([{"description":"","oid":2200,"schema_name":"public","schema_owner":"o"}])")));
    NodeList& rows = folder->header_mut().children;
    rows.insert(rows.begin() + 2500, schemas);
    frame(0, false);
    EXPECT_FALSE(schemas->request);
    ASSERT_EQ(schemas->children().size(), 1u);
    EXPECT_EQ(schemas->children()[0]->name(), "public");
}

TEST(RowsEndY, MatchesTheLinesLaidOutOneByOne) {
    struct Case {
        float y;
        std::size_t rows;
        float line_height, spacing;
    };
    const Case cases[] = {
        {0, 1, 25.5f, 4},          {10.25f, 3000, 25.5f, 4},   {-50000, 3000, 25.5f, 4}, {-43000.5f, 2999, 25.5f, 4},
        {-29.5f, 2, 25.5f, 4},     {-30, 5, 25.5f, 4},         {-1, 1, 25.5f, 4},        {-100, 7, 25, 4},
        {-7.3e6f, 500000, 25.5f, 4}, {8.0e6f, 20000, 25.5f, 4}, {-300, 40, 21.333f, 3.1f}, {5, 0, 25.5f, 4},
        {-8.5e6f, 10, 25.5f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("from {} over {} lines of {} + {}", c.y, c.rows, c.line_height, c.spacing));
        float y = c.y;
        for (std::size_t i = 0; i < c.rows; ++i) y = static_cast<float>(static_cast<int>(y + c.line_height + c.spacing));
        EXPECT_EQ(rows_end_y(c.y, c.rows, c.line_height, c.spacing), y);
    }
}

}  // namespace
}  // namespace velk::tree::navigator
