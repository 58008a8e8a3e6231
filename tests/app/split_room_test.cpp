// The resizable splits of the console's pages after the window shrinks: a
// view opened in a large window and its choice made there (a cached plan, a
// session, an explained query) keeps both parts of every split in the room
// the smaller window leaves, and each divider still follows a drag; a graph
// shown there keeps its selection in its pane.
#include "app/app.h"
#include "graph_view/graph_view.h"
#include "support/demo_console.h"
#include "tree/instance/cache/cache.h"
#include "tree/instance/database/database.h"
#include "tree/instance/database/panel.h"
#include "tree/instance/database/plans/request.h"
#include "tree/instance/instance.h"
#include "tree/instance/metrics/metrics_tab.h"
#include "tree/instance/panel.h"
#include "tree/instance/role/privileges/privilege.h"
#include "tree/instance/role/role.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velk::app {
namespace {

using Console = test::DemoConsole;
namespace inst_ns = tree::instance;
namespace db_ns = tree::instance::database;

const std::vector<std::string_view>& kInstance = test::kDemoInstance;
const ImVec2 kLarge{1600, 1000};
const ImVec2 kSmall{900, 550};

std::string_view own_name(const ImGuiWindow* w) {
    const std::string_view name(w->Name);
    return name.substr(name.rfind('/') + 1);
}

// The two parts of a split drawn in the last frame, both open.
struct Split {
    ImGuiWindow* side;
    ImGuiWindow* rest;
    bool across() const { return side->Pos.y == rest->Pos.y; }  // side by side
    float side_size() const { return across() ? side->Size.x : side->Size.y; }
};

std::vector<Split> drawn_splits() {
    std::vector<Split> out;
    for (ImGuiWindow* side : GImGui->Windows) {
        if (!side->Active || !own_name(side).starts_with("side_")) continue;
        for (ImGuiWindow* rest : GImGui->Windows)
            if (rest->Active && rest->ParentWindow == side->ParentWindow && own_name(rest).starts_with("rest_"))
                out.push_back({side, rest});
    }
    return out;
}

// The divider between the parts: the strip the split leaves between them.
ImVec2 divider(const Split& s) {
    const ImRect a = s.side->Rect(), b = s.rest->Rect();
    if (s.across()) {
        const float x = a.Max.x <= b.Min.x ? (a.Max.x + b.Min.x) / 2 : (b.Max.x + a.Min.x) / 2;
        return {x, (std::max(a.Min.y, b.Min.y) + std::min(a.Max.y, b.Max.y)) / 2};
    }
    const float y = a.Max.y <= b.Min.y ? (a.Max.y + b.Min.y) / 2 : (b.Max.y + a.Min.y) / 2;
    return {(std::max(a.Min.x, b.Min.x) + std::min(a.Max.x, b.Max.x)) / 2, y};
}

void drag(Console& c, ImVec2 from, ImVec2 by) {
    c.gui.move_mouse(from);
    c.frame();
    c.gui.press_mouse();
    c.frame();
    for (int i = 1; i <= 3; ++i) {
        c.gui.move_mouse({from.x + by.x * static_cast<float>(i) / 3.0f, from.y + by.y * static_cast<float>(i) / 3.0f});
        c.frame();
    }
    c.gui.release_mouse();
    c.frame();
    c.gui.move_mouse({-1, -1});
}

struct SplitCase {
    const char* name;
    // Opens the view in the large window and makes its choice; returns the
    // state the view shows once its replies are in.
    std::function<std::function<bool()>(Console&)> open;
    int splits;  // open splits the view draws
};

std::shared_ptr<inst_ns::Instance> instance(Console& c) {
    return std::dynamic_pointer_cast<inst_ns::Instance>(c.open(kInstance));
}
std::shared_ptr<db_ns::Database> database(Console& c) {
    return std::dynamic_pointer_cast<db_ns::Database>(c.open(test::kDemoDatabase));
}

std::vector<SplitCase> split_cases() {
    return {
        {"cached plan",
         [](Console& c) -> std::function<bool()> {
             const auto inst = instance(c);
             if (!inst) return nullptr;
             inst_ns::select_tab(*inst, inst_ns::InstanceTab::Cache);
             if (!c.settle([&] { return !inst->cache->plan_rows().empty(); })) return nullptr;
             inst_ns::cache::choose_plan(*inst->cache, inst->cache->plan_rows().front());
             return [inst] { return !inst->cache->plan_view.plan_graph.nodes.empty(); };
         },
         // the list over the plan, the SQL beside the graph, the node's detail
         3},
        {"chosen session",
         [](Console& c) -> std::function<bool()> {
             const auto db = database(c);
             if (!db) return nullptr;
             db_ns::click_tab(*db, db_ns::DatabaseTab::Sessions);
             if (!c.settle([&] { return !db->sessions.process_list->rows.empty(); })) return nullptr;
             db->sessions.process_list->selected = db->sessions.process_list->rows.front().process;
             return [] { return true; };
         },
         2},
        {"explained query",
         [](Console& c) -> std::function<bool()> {
             const auto db = database(c);
             if (!db) return nullptr;
             db_ns::click_tab(*db, db_ns::DatabaseTab::Plans);
             db->plans.form.sql_query = "SELECT * FROM invoices";
             db_ns::plans::send_explain(db->plans);
             return [db] { return !db->plans.plan_graph.nodes.empty(); };
         },
         // the form and history over the plan, the form beside the history, the summary
         3},
        {"metrics",
         [](Console& c) -> std::function<bool()> {
             const auto inst = instance(c);
             if (!inst) return nullptr;
             inst_ns::select_tab(*inst, inst_ns::InstanceTab::Metrics);
             return [] { return true; };
         },
         1},
        {"privileges",
         [](Console& c) -> std::function<bool()> {
             std::vector<std::string_view> path = kInstance;
             path.insert(path.end(), {"Users", "postgres"});
             const auto role = std::dynamic_pointer_cast<inst_ns::role::Role>(c.open(path));
             if (!role) return nullptr;
             role->tab = inst_ns::role::RoleTab::Privileges;
             inst_ns::role::privileges::request_role_privs(role->role_privileges);
             return [] { return true; };
         },
         2},
    };
}

// A choice made in the large window, then the window at its default size:
// each part of every split keeps some of the room, inside the window, and
// each divider moves when dragged one way or the other.
TEST(SplitRoom, EverySplitKeepsBothPartsInViewAndItsDividerAfterTheWindowShrinks) {
    Console c(kLarge);
    ImGuiIO& io = c.gui.context()->IO;
    for (const SplitCase& view : split_cases()) {
        SCOPED_TRACE(view.name);
        io.DisplaySize = kLarge;
        const auto shown = view.open(c);
        ASSERT_TRUE(shown) << "the view opened";
        ASSERT_TRUE(c.settle(shown)) << "the view showed its choice";
        ASSERT_EQ(drawn_splits().size(), static_cast<std::size_t>(view.splits)) << "open in the large window";

        io.DisplaySize = kSmall;
        ASSERT_TRUE(c.settle());
        const std::vector<Split> splits = drawn_splits();
        ASSERT_EQ(splits.size(), static_cast<std::size_t>(view.splits)) << "still open in the small window";
        for (const Split& s : splits) {
            const std::string parts = std::string(s.side->Name) + " beside " + std::string(own_name(s.rest));
            for (const ImGuiWindow* part : {s.side, s.rest}) {
                const float along = s.across() ? part->Size.x : part->Size.y;
                EXPECT_GE(along, 19.0f) << parts << ": " << part->Name << " keeps some room";
                EXPECT_LE(part->Pos.x + part->Size.x, kSmall.x + 1.0f) << parts;
                EXPECT_LE(part->Pos.y + part->Size.y, kSmall.y + 1.0f) << parts << ": " << part->Name;
            }
        }
        // Each divider, found again after every drag: a drag lays the page out anew.
        for (std::size_t i = 0; i < splits.size(); ++i) {
            const auto find = [&]() -> const Split* {
                static std::vector<Split> now;
                now = drawn_splits();
                for (const Split& s : now)
                    if (s.side->ID == splits[i].side->ID) return &s;
                return nullptr;
            };
            const Split* s = find();
            ASSERT_NE(s, nullptr);
            const std::string name = s->side->Name;
            const float before = s->side_size();
            const ImVec2 step = s->across() ? ImVec2(30, 0) : ImVec2(0, 30);
            drag(c, divider(*s), step);
            ASSERT_TRUE(c.settle());
            s = find();
            ASSERT_NE(s, nullptr);
            if (std::abs(s->side_size() - before) < 10.0f) {
                drag(c, divider(*s), {-step.x, -step.y});
                ASSERT_TRUE(c.settle());
                s = find();
                ASSERT_NE(s, nullptr);
            }
            EXPECT_GE(std::abs(s->side_size() - before), 10.0f) << name << ": the divider moves";
        }
    }
}

// Whether the node lies in the pane: wholly along each side it fits in,
// with its leading edge inside along one it does not.
::testing::AssertionResult in_pane(const graph_view::GraphNode& node, const graph_view::Rect& pane) {
    const graph_view::Rect& n = node.rect;
    const auto along = [](float lo, float hi, float min, float max) {
        if (hi - lo > max - min) return lo >= min - 1.0f && lo <= max;
        return lo >= min - 1.0f && hi <= max + 1.0f;
    };
    if (along(n.min.x, n.max.x, pane.min.x, pane.max.x) && along(n.min.y, n.max.y, pane.min.y, pane.max.y))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "node (" << n.min.x << ", " << n.min.y << ")-(" << n.max.x << ", "
                                         << n.max.y << ") outside the pane (" << pane.min.x << ", " << pane.min.y
                                         << ")-(" << pane.max.x << ", " << pane.max.y << ")";
}

// A graph shown in the large window, then the window at its default size and
// large again: the selected node (the root where none is) stays in the pane
// every time, with no Reposition asked.
TEST(SplitRoom, EveryGraphKeepsItsSelectionInItsPaneAfterTheWindowShrinks) {
    struct GraphCase {
        const char* name;
        // Opens the view in the large window; the graph it shows.
        std::function<graph_view::GraphView*(Console&)> open;
    };
    const std::vector<GraphCase> cases = {
        {"cached plan",
         [](Console& c) -> graph_view::GraphView* {
             const auto inst = instance(c);
             if (!inst) return nullptr;
             inst_ns::select_tab(*inst, inst_ns::InstanceTab::Cache);
             if (!c.settle([&] { return !inst->cache->plan_rows().empty(); })) return nullptr;
             inst_ns::cache::choose_plan(*inst->cache, inst->cache->plan_rows().front());
             return &inst->cache->plan_view.plan_graph;
         }},
        {"explained query",
         [](Console& c) -> graph_view::GraphView* {
             const auto db = database(c);
             if (!db) return nullptr;
             db_ns::click_tab(*db, db_ns::DatabaseTab::Plans);
             db->plans.view_mode = 1;  // "Graph"
             db->plans.form.sql_query = "SELECT * FROM invoices";
             db_ns::plans::send_explain(db->plans);
             return &db->plans.plan_graph;
         }},
        {"lock graph",
         [](Console& c) -> graph_view::GraphView* {
             const auto db = database(c);
             if (!db) return nullptr;
             db_ns::click_tab(*db, db_ns::DatabaseTab::Sessions);
             return &db->sessions.lock_graph;
         }},
    };
    Console c(kLarge);
    ImGuiIO& io = c.gui.context()->IO;
    for (const GraphCase& view : cases) {
        SCOPED_TRACE(view.name);
        io.DisplaySize = kLarge;
        graph_view::GraphView* graph = view.open(c);
        ASSERT_NE(graph, nullptr) << "the view opened";
        const auto drawn = [&] { return !graph->nodes.empty() && graph->painter && !graph->relayout; };
        ASSERT_TRUE(c.settle(drawn)) << "the graph was drawn";
        std::map<std::uint64_t, graph_view::Rect> first;
        for (int step = 0; const ImVec2 size : {kLarge, kSmall, kLarge}) {
            SCOPED_TRACE(size.x);
            io.DisplaySize = size;
            ASSERT_TRUE(c.settle(drawn));
            const std::shared_ptr<graph_view::GraphNode> focus = graph->centring_node();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(in_pane(*focus, graph->painter->clip));
            // The trip back leaves every node where the large window had it.
            for (const auto& [id, node] : graph->nodes) {
                if (step == 0) first[id] = node->rect;
                if (step == 2) {
                    EXPECT_NEAR(node->rect.min.x, first[id].min.x, 1.0f) << "node " << id;
                    EXPECT_NEAR(node->rect.min.y, first[id].min.y, 1.0f) << "node " << id;
                }
            }
            ++step;
        }
    }
}

}  // namespace
}  // namespace velk::app
